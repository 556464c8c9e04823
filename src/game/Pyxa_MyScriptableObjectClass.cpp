/*
 * Reads a level table from a JSON asset and checks it strictly: a key it does not know is reported
 * as a failure, not skipped. The context carries the file and the current field, so it must be
 * updated before each read or check. A DataError ends as a null result with its text in error, and
 * the partly filled table is dropped.
 */
#include "Pyxa_MyScriptableObjectClass.h"
#include "engine/DataLoader.h"

#include <filesystem>

std::shared_ptr<Pyxa_MyScriptableObjectClass>
eng::ResourceTraits<Pyxa_MyScriptableObjectClass>::load(const std::string& path, std::string& error) {
    std::string file = Resources::assetPath("data/" + path + ".json");
    if (!std::filesystem::exists(file)) {
        error = "no file " + file;
        return nullptr;
    }
    try {
        nlohmann::json doc = Loader::readJsonFile(file);
        LoadContext ctx;
        ctx.file = file;
        auto table = std::make_shared<Pyxa_MyScriptableObjectClass>();
        if (!doc.is_object()) ctx.fail("a level table is an object");
        for (auto& [k, v] : doc.items()) {
            ctx.field = k;
            if (k == "objectName")
                FieldIO<std::string>::read(v, table->objectName, ctx);
            else if (k != "Levels")
                ctx.fail("unknown field");
        }
        // Set again because the loop above leaves the name of the last key it visited.
        ctx.field = "Levels";
        if (!doc.contains("Levels") || !doc["Levels"].is_array())
            ctx.fail("expected a list of level records");
        for (auto& rec : doc["Levels"]) {
            LevelData d;
            if (!rec.is_object()) ctx.fail("a level record is an object");
            for (auto& [k, v] : rec.items()) {
                // The table's size is the index of the record being read, since finished records
                // are appended below; the third record's par is "Levels[2].Par".
                ctx.field = "Levels[" + std::to_string(table->Levels.size()) + "]." + k;
                if (k == "KnifeForLevel")
                    FieldIO<int>::read(v, d.KnifeForLevel, ctx);
                else if (k == "BaloonForLevel")
                    FieldIO<int>::read(v, d.BaloonForLevel, ctx);
                else if (k == "BombForLevel")
                    FieldIO<int>::read(v, d.BombForLevel, ctx);
                else if (k == "Par")
                    FieldIO<int>::read(v, d.Par, ctx);
                else if (k == "Info")
                    FieldIO<std::string>::read(v, d.Info, ctx);
                else
                    ctx.fail("unknown field");
            }
            // Keys absent from a record keep the defaults of LevelData, such as -1 for Par.
            table->Levels.push_back(d);
        }
        return table;
    } catch (const DataError& e) {
        error = e.what();
        return nullptr;
    }
}

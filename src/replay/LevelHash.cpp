// The level data a replay was played against, as one digest.
#include "Replay.h"

#include "engine/Data.h"
#include "engine/JsonFile.h"

#include <filesystem>
#include <openssl/evp.h>
#include <set>
#include <vector>

#include "base/Hex.h"

namespace replay {

namespace {

// The templates a document names: any text that is the name of a template file of the assets folder
// (a node's "template", a field naming one, {"template": name}). A text that only happens to match
// a template's name adds that file too: the digest covers more, never less.
// The template names of the assets folder (prefabs/**/*.json, as paths below prefabs/ without the
// extension), listed once per hash.
std::set<std::string, std::less<>> templateNames(const std::string& prefabs) {
    namespace fs = std::filesystem;
    // A listing error, such as a missing folder, ends the walk without throwing; the names
    // gathered so far are returned, possibly none.
    std::set<std::string, std::less<>> names;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(prefabs, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (p.extension() != ".json" || !it->is_regular_file(ec)) continue;
        // The path below prefabs without its extension, with forward slashes on every platform:
        // prefabs/ui/door.json gives "ui/door", the form the documents' texts are compared with.
        std::string name = p.lexically_relative(prefabs).replace_extension().generic_string();
        if (eng::Resources::isAssetName(name)) names.insert(std::move(name));
    }
    return names;
}

// Adds the templates that doc names to out, and the ones not seen before to pending as well, so
// that the caller can read those files in turn. Object keys are not looked at, only values.
void namedTemplates(const nlohmann::json& doc, const std::set<std::string, std::less<>>& names,
                    std::set<std::string>& out, std::vector<std::string>& pending) {
    // An explicit stack of pointers into doc replaces recursion, so deep documents do not use up
    // the call stack; doc must outlive the loop.
    std::vector<const nlohmann::json*> stack{&doc};
    while (!stack.empty()) {
        const nlohmann::json* j = stack.back();
        stack.pop_back();
        if (j->is_string()) {
            const std::string& s = j->get_ref<const std::string&>();
            // Skipping names already in out is what ends the caller's loop when templates name
            // each other: if A names B and B names A, each is queued once.
            if (out.contains(s) || !names.contains(s)) continue;
            {
                out.insert(s);
                pending.push_back(s);
            }
        } else if (j->is_structured()) {
            for (const auto& v : *j)
                stack.push_back(&v);
        }
    }
}

// Searches the whole document at any depth for an object whose "type" is that exact text;
// levelHash takes such a scene for a level.
bool hasGameManager(const nlohmann::json& doc) {
    std::vector<const nlohmann::json*> stack{&doc};
    while (!stack.empty()) {
        const nlohmann::json* j = stack.back();
        stack.pop_back();
        if (j->is_object()) {
            auto t = j->find("type");
            if (t != j->end() && t->is_string() && *t == "Pyxa_GameManager") return true;
        }
        if (j->is_structured())
            for (const auto& v : *j)
                stack.push_back(&v);
    }
    return false;
}

} // namespace

std::string levelHash(const std::string& assetsDir, const std::string& scene, std::string& error) {
    error.clear();
    try {
        const std::string buildFile = assetsDir + "/build.json";
        // The raw bytes are kept beside the parsed form because the digest takes the file as
        // written: even a change of whitespace in the build list gives another hash.
        const std::string buildBytes = eng::jsonfile::readBytes(buildFile);
        nlohmann::json build = eng::jsonfile::parse(buildBytes, buildFile);
        // The build list may be an object with a "scenes" list or the bare list itself.
        const nlohmann::json* list = build.is_object() && build.contains("scenes") ? &build["scenes"] : &build;
        if (!list->is_array()) {
            error = buildFile + ": not a build list";
            return {};
        }
        int index = -1;
        std::string file;
        for (size_t i = 0; i < list->size(); ++i) {
            const auto& e = (*list)[i];
            // An entry is either a plain name or an object with a "name"; anything else becomes an
            // empty name but still counts as a build position.
            std::string name = e.is_string() ? e.get<std::string>()
                               : e.is_object() && e.contains("name") && e["name"].is_string()
                                   ? e["name"].get<std::string>()
                                   : std::string();
            // The first entry with the name wins, and its position selects the level record below.
            // Without a "file" text the scene file is the name plus ".json".
            if (name != scene) continue;
            index = static_cast<int>(i);
            file = e.is_object() && e.contains("file") && e["file"].is_string() ? e["file"].get<std::string>()
                                                                                : name + ".json";
            break;
        }
        if (index < 0) {
            error = "scene \"" + scene + "\" is not in the build list";
            return {};
        }
        // The file name comes from the build list, so it must pass the asset name check before it
        // is joined into a path.
        if (!eng::Resources::isAssetName(file)) {
            error = "scene file " + eng::Resources::refusedName(file);
            return {};
        }
        const std::string sceneFile = assetsDir + "/scenes/" + file;
        const std::string sceneBytes = eng::jsonfile::readBytes(sceneFile);
        nlohmann::json sceneDoc = eng::jsonfile::parse(sceneBytes, sceneFile);
        const std::string tableFile = assetsDir + "/data/GameData.json";
        nlohmann::json table = eng::jsonfile::read(tableFile);
        // Level N is the scene at build position N, playing record N - 1.
        if (!hasGameManager(sceneDoc) || index < 1 || !table.is_object() || !table.contains("Levels") ||
            !table["Levels"].is_array() || static_cast<size_t>(index) > table["Levels"].size()) {
            // Position 0 is refused because it has no record before it. With 3 records, positions
            // 1 to 3 pass and 4 is refused.
            error = "scene \"" + scene + "\" is not a level";
            return {};
        }
        const std::string prefabs = assetsDir + "/prefabs";
        const auto names = templateNames(prefabs);
        std::set<std::string> templates;
        std::vector<std::string> pending;
        namedTemplates(sceneDoc, names, templates, pending);
        // Follows templates named inside templates until no new one turns up. The scene seeds the
        // list; each file read may add more names, and templates ends up holding the full set.
        while (!pending.empty()) {
            std::string name = pending.back();
            pending.pop_back();
            const std::string path = prefabs + "/" + name + ".json";
            namedTemplates(eng::jsonfile::read(path), names, templates, pending);
        }

        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
        auto add = [ctx](const std::string& bytes) { EVP_DigestUpdate(ctx, bytes.data(), bytes.size()); };
        add(sceneBytes);
        // The set's order makes the digest independent of the order in which the templates were
        // found. Changing this order, or that of the add calls around it, changes every level's
        // hash.
        for (const auto& name : templates) // sorted by name
            add(eng::jsonfile::readBytes(prefabs + "/" + name + ".json"));
        // Only this level's record goes in, so edits to other levels leave the hash alone. It is
        // hashed as re-serialized JSON, so the table's spacing does not count either. Position 3
        // takes record 2, counted from 0.
        add(table["Levels"][static_cast<size_t>(index - 1)].dump());
        add(eng::jsonfile::readBytes(assetsDir + "/settings.json"));
        add(buildBytes);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        EVP_DigestFinal_ex(ctx, digest, &len);
        EVP_MD_CTX_free(ctx);
        return quiver::toHex(digest, len);
    } catch (const std::exception& e) {
        // Read and parse failures thrown above end up here, so the caller sees an empty hash and a
        // message instead of an exception.
        error = e.what();
        return {};
    }
}

} // namespace replay

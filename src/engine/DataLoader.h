#pragma once
// Building objects from data, for .cpp files: the JSON header, template data, the general field reader
// and the loader entry points.
#include "Data.h"
#include "JsonFile.h"

#include <nlohmann/json.hpp>

namespace eng {

// Any other field type nlohmann can convert.
template <class T, class>
struct FieldIO {
    static void read(const nlohmann::json& j, T& out, LoadContext& ctx) {
        try {
            out = j.get<T>();
        } catch (const nlohmann::json::exception& e) {
            ctx.fail(std::string("wrong type: ") + e.what());
        }
    }
};

struct TemplateData {
    std::string name;
    std::string file;
    nlohmann::json root;
};

namespace Loader {
// Parses a JSON file; DataError with the file name and the parser's message on failure.
nlohmann::json readJsonFile(const std::string& path);
// Checks a scene document's "name" (a text) and "buildIndex" (an int); DataError otherwise.
void checkSceneHeader(const nlohmann::json& doc, LoadContext& ctx);
// Builds a scene document ({"name", "objects": [...]}) without running hooks; the templates its fields
// name are built on trial (and dropped) so that their errors fail this load.
std::unique_ptr<Scene> buildScene(const nlohmann::json& doc, const std::string& file, std::string name,
                                  int index);
// Builds one object tree (a template or a scene node) detached, then attaches it under parent (or as a
// root of the scene) once every field and reference resolved; no hooks run. Throws DataError, attaching
// nothing, on bad data.
GameObject* buildTree(const nlohmann::json& node, const std::string& file, Scene& scene, GameObject* parent);
} // namespace Loader

} // namespace eng

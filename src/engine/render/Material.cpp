/*
 * Loads materials from JSON files under the assets folder and answers texture offset lookups by
 * property name. Loading reports failure through a null result plus an error text, and keys that
 * are absent leave the material's defaults in place.
 */
#include "Material.h"
#include "engine/DataLoader.h"

#include "../JsonFile.h"

#include <filesystem>

namespace eng {

// An empty name also means the main texture; other names are ignored here and read back as zero.
void Material::setTextureOffset(std::string_view property, Vec2 offset) {
    if (property.empty() || property == "_MainTex") mainTextureOffset = offset;
}

Vec2 Material::textureOffset(std::string_view property) const {
    return property.empty() || property == "_MainTex" ? mainTextureOffset : Vec2{};
}

std::shared_ptr<Material> ResourceTraits<Material>::load(const std::string& path, std::string& error) {
    std::string file = Resources::assetPath("materials/" + path + ".json");
    if (!jsonfile::exists(file)) {
        error = "no file " + file;
        return nullptr;
    }
    // Parse errors and wrongly typed values, such as a number for the texture, throw; the handler
    // below turns them into the error text, so these exceptions do not reach the caller.
    try {
        nlohmann::json j = Loader::readJsonFile(file);
        if (!j.is_object()) {
            error = file + ": expected an object";
            return nullptr;
        }
        auto m = std::make_shared<Material>();
        m->name = path;
        LoadContext ctx;
        ctx.file = file;
        // An explicit null is treated like a missing key and leaves the material without a
        // texture.
        if (j.contains("texture") && !j["texture"].is_null()) {
            // The field is set before each read so that the context holds the key being read.
            ctx.field = "texture";
            std::string err;
            m->texture = Resources::load<Sprite>(j["texture"].get<std::string>(), &err);
            if (!m->texture)
                ctx.fail("missing sprite " + jsonfile::quote(j["texture"]) + (err.empty() ? "" : ": " + err));
        }
        if (j.contains("color")) {
            ctx.field = "color";
            FieldIO<Color>::read(j["color"], m->color, ctx);
        }
        if (j.contains("offset")) {
            ctx.field = "offset";
            FieldIO<Vec2>::read(j["offset"], m->mainTextureOffset, ctx);
        }
        if (j.contains("scale")) {
            ctx.field = "scale";
            FieldIO<Vec2>::read(j["scale"], m->mainTextureScale, ctx);
        }
        return m;
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
}

} // namespace eng

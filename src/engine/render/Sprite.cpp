#include "Sprite.h"
#include "engine/DataLoader.h"

#include "../Log.h"

#include <filesystem>

namespace eng {

std::shared_ptr<Sprite> Sprite::fromTexture(std::shared_ptr<Texture> t, float pixelsPerUnit, Vec2 pivot) {
    if (!t) return nullptr;
    auto s = std::make_shared<Sprite>();
    s->rect = {0, 0, t->width, t->height};
    s->texture = std::move(t);
    s->pixelsPerUnit = pixelsPerUnit > 0 ? pixelsPerUnit : 100;
    s->pivot = pivot;
    return s;
}

std::shared_ptr<Sprite> ResourceTraits<Sprite>::load(const std::string& path, std::string& error) {
    std::string base = path;
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".png") == 0) base.resize(base.size() - 4);
    std::string png = Resources::assetPath("sprites/" + base + ".png");
    if (!std::filesystem::exists(png)) {
        error = "no file " + png;
        return nullptr;
    }
    auto tex = Texture::load(png, error);
    if (!tex) return nullptr;
    auto s = Sprite::fromTexture(tex);
    s->path = path;
    std::string side = Resources::assetPath("sprites/" + base + ".json");
    if (std::filesystem::exists(side)) {
        try {
            nlohmann::json j = Loader::readJsonFile(side);
            if (j.contains("pixelsPerUnit") && j["pixelsPerUnit"].is_number() &&
                j["pixelsPerUnit"].get<float>() > 0)
                s->pixelsPerUnit = j["pixelsPerUnit"].get<float>();
            if (j.contains("pivot") && j["pivot"].is_array() && j["pivot"].size() == 2)
                s->pivot = {j["pivot"][0].get<float>(), j["pivot"][1].get<float>()};
            if (j.contains("border") && j["border"].is_array() && j["border"].size() == 4)
                for (int i = 0; i < 4; ++i)
                    s->border[i] = j["border"][i].get<float>();
        } catch (const std::exception& e) {
            error = side + ": " + e.what();
            return nullptr;
        }
    }
    return s;
}

} // namespace eng

/*
 * Builds sprites from a whole texture plus an optional JSON sidecar next to the PNG. The loader
 * turns a resource path into file names, loads the texture, wraps it with default settings and
 * then lets the sidecar override them. Sidecar errors travel as exceptions up to the loader, which
 * turns them into a null result and a message.
 */
#include "Sprite.h"
#include "engine/DataLoader.h"

#include "../JsonFile.h"
#include "../Log.h"

#include <filesystem>
#include <sstream>

namespace eng {

std::shared_ptr<Sprite> Sprite::fromTexture(std::shared_ptr<Texture> t, float pixelsPerUnit, Vec2 pivot) {
    if (!t) return nullptr;
    auto s = std::make_shared<Sprite>();
    // The size is read before the move below, which leaves t null.
    s->rect = {0, 0, t->width, t->height};
    s->texture = std::move(t);
    // Zero, negative or NaN falls back to 100, because sizeUnits divides by this value.
    s->pixelsPerUnit = pixelsPerUnit > 0 ? pixelsPerUnit : 100;
    s->pivot = pivot;
    return s;
}

namespace {
// Sizes in pixels a sidecar may give; far beyond any texture, far inside an int.
constexpr double kPixelLimit = 1 << 20;

double sidecarNumber(const nlohmann::json& v, const char* key, double lo, double hi) {
    // The range test is negated so that NaN, which fails both comparisons, is refused too.
    if (!v.is_number() || !(v.get<double>() >= lo && v.get<double>() <= hi)) {
        std::ostringstream m;
        m << "\"" << key << "\" must be a number from " << lo << " to " << hi << ", got " << jsonfile::quote(v);
        throw DataError(m.str());
    }
    return v.get<double>();
}
} // namespace

// Keys are applied one after another, so a throw can leave s partly changed; the loader drops the
// sprite in that case.
void readSidecar(const nlohmann::json& j, Sprite& s) {
    if (!j.is_object()) throw DataError("a sprite sidecar is an object");
    if (j.contains("pixelsPerUnit"))
        s.pixelsPerUnit = static_cast<float>(sidecarNumber(j["pixelsPerUnit"], "pixelsPerUnit", 1e-3, 1e5));
    if (j.contains("pivot")) {
        const auto& p = j["pivot"];
        if (!p.is_array() || p.size() != 2) throw DataError("\"pivot\" is [x, y]");
        s.pivot = {static_cast<float>(sidecarNumber(p[0], "pivot", -1e3, 1e3)),
                   static_cast<float>(sidecarNumber(p[1], "pivot", -1e3, 1e3))};
    }
    if (j.contains("border")) {
        const auto& b = j["border"];
        if (!b.is_array() || b.size() != 4) throw DataError("\"border\" is [left, bottom, right, top]");
        for (int i = 0; i < 4; ++i)
            s.border[i] = static_cast<float>(sidecarNumber(b[i], "border", 0, kPixelLimit));
    }
}

std::shared_ptr<Sprite> ResourceTraits<Sprite>::load(const std::string& path, std::string& error) {
    std::string base = path;
    // "a/b.png" and "a/b" both give the base "a/b", from which the image and sidecar names are
    // built.
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".png") == 0) base.resize(base.size() - 4);
    std::string png = Resources::assetPath("sprites/" + base + ".png");
    if (!jsonfile::exists(png)) {
        error = "no file " + png;
        return nullptr;
    }
    auto tex = Texture::load(png, error);
    if (!tex) {
        error = png + ": " + error;
        return nullptr;
    }
    auto s = Sprite::fromTexture(tex);
    s->path = path;
    std::string side = Resources::assetPath("sprites/" + base + ".json");
    if (jsonfile::exists(side)) {
        try {
            readSidecar(Loader::readJsonFile(side), *s);
        } catch (const std::exception& e) {
            // Adds the sidecar's path only when the message does not already start with it.
            error = std::string(e.what()).starts_with(side) ? e.what() : side + ": " + e.what();
            return nullptr;
        }
    }
    return s;
}

} // namespace eng

#pragma once
// A rectangle of a texture with its world size (pixels per unit) and pivot; loaded by path.
#include "../Data.h"
#include "../Math.h"
#include "Texture.h"

#include <memory>
#include <string>

namespace eng {

struct Sprite {
    std::shared_ptr<Texture> texture;
    SDL_Rect rect{0, 0, 0, 0};      // pixels of the texture this sprite shows
    float pixelsPerUnit = 100;      // texture pixels per world unit
    Vec2 pivot{0.5f, 0.5f};         // origin inside the rect, 0..1, from the bottom-left
    float border[4] = {0, 0, 0, 0}; // nine-slice borders in pixels: left, bottom, right, top
    std::string path;               // resource path ("MainChar/head_main")

    // Size of the rect in world units.
    Vec2 sizeUnits() const { return {rect.w / pixelsPerUnit, rect.h / pixelsPerUnit}; }
    bool hasBorder() const { return border[0] > 0 || border[1] > 0 || border[2] > 0 || border[3] > 0; }
    // A sprite showing a whole texture.
    static std::shared_ptr<Sprite> fromTexture(std::shared_ptr<Texture> t, float pixelsPerUnit = 100,
                                               Vec2 pivot = {0.5f, 0.5f});
};

// "MainChar/head_main" -> <assets>/sprites/MainChar/head_main.png with an optional sidecar
// head_main.json {"pixelsPerUnit": 100, "pivot": [0.5, 0.5], "border": [l, b, r, t]}.
// Applies a sidecar's settings to s; DataError on a wrong type or a value out of range.
void readSidecar(const nlohmann::json& j, Sprite& s);
template <>
struct ResourceTraits<Sprite> {
    static constexpr const char* kind = "sprite";
    static std::shared_ptr<Sprite> load(const std::string& path, std::string& error);
};

using SpriteRef = Asset<Sprite>;

} // namespace eng

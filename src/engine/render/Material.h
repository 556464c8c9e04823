#pragma once
// Shared drawing settings: a texture, a tint and a scrolling texture offset and scale.
#include "../Data.h"
#include "Sprite.h"

#include <memory>
#include <string>
#include <string_view>

namespace eng {

class Material {
  public:
    std::string name;
    std::shared_ptr<Sprite> texture; // drawn by renderers that have no sprite of their own
    Color color = Color::white();    // multiplies the renderer's colour
    Vec2 mainTextureOffset{0, 0};    // in texture widths/heights; sampling wraps around
    Vec2 mainTextureScale{1, 1};     // texture repeats across a renderer

    // Texture offset by property name ("_MainTex" is the main texture).
    void setTextureOffset(std::string_view property, Vec2 offset);
    Vec2 textureOffset(std::string_view property) const;
};

// "Conveyor" -> <assets>/materials/Conveyor.json {"texture": "Level/ground", "color": [...],
// "offset": [x, y], "scale": [x, y]}.
template <>
struct ResourceTraits<Material> {
    static constexpr const char* kind = "material";
    static std::shared_ptr<Material> load(const std::string& path, std::string& error);
};

} // namespace eng

#pragma once
// Orthographic main camera: `orthographicSize` is half the visible height in world units.
#include "../Component.h"
#include "../Math.h"

namespace eng {

class Camera : public Component {
  public:
    float orthographicSize = 15; // 30 units tall
    Color backgroundColor{0.55f, 0.78f, 0.95f, 1};

    // The scene's first active camera, or nullptr.
    static Camera* main();
    Vec2 screenToWorld(Vec2 screen) const;
    Vec2 worldToScreen(Vec2 world) const;
    // World units per screen pixel.
    float unitsPerPixel() const;

    template <class D>
    static void describe(D& d) {
        d.field("orthographicSize", &Camera::orthographicSize)
            .field("backgroundColor", &Camera::backgroundColor);
    }
};

// Conversions through the main camera, or a default camera at the origin when the scene has none.
Vec2 screenToWorld(Vec2 screen);
Vec2 worldToScreen(Vec2 world);

} // namespace eng

/*
 * Maps screen pixels (y down, origin at the top left) to world units (y up) and back, scaling both
 * axes by the screen height alone, so a wider screen shows more world instead of stretching it.
 */
#include "Camera.h"

#include "../Data.h"
#include "../Engine.h"
#include "../io/Input.h"

namespace eng {

QUIVER_COMPONENT(Camera)

namespace {
// On a 1280x720 screen with halfHeight 15, one pixel is 30 / 720 = 1/24 unit, so the top right
// corner (1280, 0) lands 26.67 units right of the centre and 15 above it. toScreen must stay its
// exact inverse.
Vec2 toWorld(Vec2 screen, Vec2 centre, float halfHeight) {
    float upp = 2 * halfHeight / static_cast<float>(Screen::height());
    return {centre.x + (screen.x - Screen::width() * 0.5f) * upp,
            centre.y - (screen.y - Screen::height() * 0.5f) * upp};
}
Vec2 toScreen(Vec2 world, Vec2 centre, float halfHeight) {
    float ppu = static_cast<float>(Screen::height()) / (2 * halfHeight);
    return {Screen::width() * 0.5f + (world.x - centre.x) * ppu,
            Screen::height() * 0.5f - (world.y - centre.y) * ppu};
}
} // namespace

Camera* Camera::main() {
    Engine* e = Engine::current();
    return e ? e->findObjectOfType<Camera>() : nullptr;
}

Vec2 Camera::screenToWorld(Vec2 screen) const {
    return toWorld(screen, transform().position(), orthographicSize);
}
Vec2 Camera::worldToScreen(Vec2 world) const {
    return toScreen(world, transform().position(), orthographicSize);
}
float Camera::unitsPerPixel() const { return 2 * orthographicSize / static_cast<float>(Screen::height()); }

Vec2 screenToWorld(Vec2 screen) {
    if (Camera* c = Camera::main()) return c->screenToWorld(screen);
    return toWorld(screen, {}, 15);
}
Vec2 worldToScreen(Vec2 world) {
    if (Camera* c = Camera::main()) return c->worldToScreen(world);
    return toScreen(world, {}, 15);
}

} // namespace eng

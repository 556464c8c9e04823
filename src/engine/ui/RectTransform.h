#pragma once
// Widget layout: anchors, pivot and size inside the parent rect; the Transform carries position and scale.
#include "../Component.h"
#include "../Math.h"

#include <SDL.h>

#include <optional>

namespace eng {

class Canvas;

// Where a widget sits: its local rect (pivot at the origin, canvas pixels) and the map to canvas space.
struct UiPlacement {
    Affine toCanvas;   // local pixels -> canvas pixels (origin bottom-left, y up)
    Vec2 min{}, max{}; // local rect corners
    Vec2 size() const { return max - min; }
    Vec2 center() const { return (min + max) * 0.5f; }
};

class RectTransform : public Component {
  public:
    Vec2 anchorMin{0.5f, 0.5f}; // lower-left anchor, 0..1 of the parent rect (origin bottom-left)
    Vec2 anchorMax{0.5f, 0.5f}; // upper-right anchor
    Vec2 pivot{0.5f, 0.5f};     // point of the rect the position refers to, 0..1
    Vec2 sizeDelta{100, 100};   // size beyond the anchors' span, pixels

    // The Transform's local position: offset of the pivot from the anchor reference point.
    Vec2 anchoredPosition() const;
    void setAnchoredPosition(Vec2 p);
    // Unscaled size of the rect in canvas pixels.
    Vec2 rectSize() const;
    // Axis-aligned bounds on screen after canvas scaling (pixels, origin top-left); empty outside a canvas.
    SDL_FRect screenRect() const;
    Vec2 screenCenter() const;
    // Whether a screen point lies inside the rect (rotation and mirroring taken into account).
    bool contains(Vec2 screenPoint) const;
    // The root canvas above this widget, or nullptr.
    Canvas* canvas() const;

    template <class D>
    static void describe(D& d) {
        d.field("anchorMin", &RectTransform::anchorMin)
            .field("anchorMax", &RectTransform::anchorMax)
            .field("pivot", &RectTransform::pivot)
            .field("sizeDelta", &RectTransform::sizeDelta);
    }
};

namespace ui {
// The outermost canvas above or at o, or nullptr.
Canvas* rootCanvas(const GameObject& o);
// Placement of the root canvas' own rect: the whole screen in canvas pixels.
UiPlacement canvasPlacement();
// Placement of a child inside its parent's placement (an object without RectTransform fills the parent).
UiPlacement childPlacement(const UiPlacement& parent, const GameObject& child);
// Placement of any object under a canvas; nullopt outside one.
std::optional<UiPlacement> placementOf(const GameObject& o);
// Canvas pixels -> screen pixels for the current screen size.
Affine canvasToScreen();
// Screen pixels -> canvas pixels.
Affine screenToCanvas();
// Bounds on screen of a local rect under a placement.
SDL_FRect screenBounds(const UiPlacement& p, Vec2 min, Vec2 max);
// Whether a screen point lies inside a placement's rect.
bool placementContains(const UiPlacement& p, Vec2 screenPoint);
// Screen centre of the widget at an object path, for scripted clicks; nullopt when it is missing.
std::optional<Vec2> locateWidget(std::string_view path);
} // namespace ui

} // namespace eng

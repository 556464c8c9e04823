#pragma once
// What widgets implement to be drawn by a canvas and to receive the pointer from it.
#include "../Math.h"
#include "RectTransform.h"

#include <SDL.h>

namespace eng {

// One pointer event as a widget sees it.
struct PointerEventData {
    Vec2 position{};      // screen pixels, origin top-left
    Vec2 pressPosition{}; // where the press began
    Vec2 delta{};         // movement since the previous event, screen pixels
};

// A widget that receives pointer events from the canvas routing.
class PointerHandler {
  public:
    virtual ~PointerHandler() = default;
    // Takes press, release and click (a press on it blocks widgets further up the hierarchy).
    virtual bool handlesPress() const { return false; }
    // Takes drags that start on it or its children.
    virtual bool handlesDrag() const { return false; }
    virtual void pointerEnter() {}
    virtual void pointerExit() {}
    virtual void pointerDown(const PointerEventData&) {}
    // Release after a press on this widget (also when a drag took the press over).
    virtual void pointerUp(const PointerEventData&) {}
    // Press and release over this same widget.
    virtual void pointerClick(const PointerEventData&) {}
    virtual void beginDrag(const PointerEventData&) {}
    virtual void drag(const PointerEventData&) {}
    virtual void endDrag(const PointerEventData&) {}
    // Lost focus (another press elsewhere).
    virtual void deselect() {}
};

// What a canvas hands a widget when drawing it.
struct UiDrawContext {
    SDL_Renderer* sdl = nullptr;
    UiPlacement placement; // the widget's rect in canvas pixels
    Affine toScreen;       // local pixels -> screen pixels
    float canvasScale = 1; // screen pixels per canvas pixel

    // Screen bounds of the whole rect, or of a part of it given in local pixels.
    SDL_FRect screenRect() const;
    SDL_FRect screenRect(Vec2 min, Vec2 max) const;
    // Screen pixels per local pixel along x and y (scale of the widget chain included).
    Vec2 axisScale() const;
    // Clockwise screen rotation in degrees and whether the widget is mirrored.
    double angle() const;
    bool mirrored() const;
};

// A component a canvas draws: before its object's children, and optionally after them.
class UiDrawable {
  public:
    virtual ~UiDrawable() = default;
    virtual void drawUi(const UiDrawContext&) {}
    virtual void drawUiAfterChildren(const UiDrawContext&) {}
};

} // namespace eng

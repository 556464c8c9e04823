#pragma once
// Base of interactive widgets: the interactable flag and the colour tint of each pointer state.
#include "../Component.h"
#include "../Math.h"
#include "Image.h"
#include "UiEvents.h"

namespace eng {

class Selectable : public Component, public PointerHandler {
  public:
    bool interactable = true;
    Ref<Image> targetGraphic; // tinted by state; default: the Image on the same object
    Color normalColor{1, 1, 1, 1};
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

    enum class State { Normal, Highlighted, Pressed, Disabled };

    bool isInteractable() const { return interactable; }
    void setInteractable(bool on);
    State state() const;
    // True while a press that began on this widget is held over it.
    bool isPressed() const { return pointerDown_ && pointerInside_; }

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void lateUpdate() override;

    // Keys and gamepads: a direction while this widget has the focus (-1/1 on x or y, y up); true when
    // the widget used it itself (a slider takes left and right), else the focus moves on.
    virtual bool navigate(int dx, int dy) { return false; }
    // Keys and gamepads: the focused widget is pressed (Return, Space, the pad's a).
    virtual void submit() {}
    // Keys and gamepads can move the focus onto it: when interactable (a button that answers a press
    // while it is not, such as a locked level, takes the focus too).
    virtual bool focusable() const { return isInteractable(); }

    bool handlesPress() const override { return true; }
    void pointerEnter() override;
    void pointerExit() override;
    void pointerDown(const PointerEventData&) override;
    void pointerUp(const PointerEventData&) override;

    template <class D>
    static void describe(D& d) {
        d.field("interactable", &Selectable::interactable)
            .field("targetGraphic", &Selectable::targetGraphic)
            .field("normalColor", &Selectable::normalColor)
            .field("highlightedColor", &Selectable::highlightedColor)
            .field("pressedColor", &Selectable::pressedColor)
            .field("disabledColor", &Selectable::disabledColor);
    }

  protected:
    // Applies the current state's tint to the target graphic.
    void refreshTint();
    // Extra "highlighted" condition of subclasses (a focused input field).
    virtual bool isHighlightedExtra() const { return false; }

  private:
    bool pointerInside_ = false;
    bool pointerDown_ = false;
};

} // namespace eng

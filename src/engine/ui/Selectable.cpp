/*
 * Tracks the pointer and the interactable flag of a widget and shows the resulting state as a tint
 * on its target image. Handlers only change flags and then call refreshTint, which works the state
 * out afresh.
 */
#include "Selectable.h"

#include "../GameObject.h"

namespace eng {

void Selectable::setInteractable(bool on) {
    interactable = on;
    refreshTint();
}

Selectable::State Selectable::state() const {
    // The order sets the priority: disabled hides a press, and a press hides highlighting.
    // isHighlightedExtra lets a focused InputField stay highlighted without the pointer.
    if (!interactable) return State::Disabled;
    if (isPressed()) return State::Pressed;
    if (pointerInside_ || isHighlightedExtra()) return State::Highlighted;
    return State::Normal;
}

void Selectable::awake() {
    if (!targetGraphic) targetGraphic = gameObject().getComponent<Image>();
}

void Selectable::onEnable() { refreshTint(); }

void Selectable::onDisable() {
    // Cleared so that a press or hover from before does not show again on enabling.
    pointerInside_ = pointerDown_ = false;
    refreshTint();
}

// Interactable may be written directly as a field: pick the change up every frame.
void Selectable::lateUpdate() { refreshTint(); }

void Selectable::pointerEnter() {
    pointerInside_ = true;
    refreshTint();
}
void Selectable::pointerExit() {
    pointerInside_ = false;
    refreshTint();
}
void Selectable::pointerDown(const PointerEventData&) {
    pointerDown_ = true;
    refreshTint();
}
void Selectable::pointerUp(const PointerEventData&) {
    pointerDown_ = false;
    refreshTint();
}

void Selectable::refreshTint() {
    Image* g = targetGraphic.get();
    if (!g) return;
    // An inactive widget gets the normal tint even when it is not interactable.
    switch (isActiveAndEnabled() ? state() : State::Normal) {
    case State::Normal:
        g->setStateTint(normalColor);
        break;
    case State::Highlighted:
        g->setStateTint(highlightedColor);
        break;
    case State::Pressed:
        g->setStateTint(pressedColor);
        break;
    case State::Disabled:
        g->setStateTint(disabledColor);
        break;
    }
}

} // namespace eng

#include "Slider.h"

#include "../GameObject.h"
#include "Image.h"
#include "RectTransform.h"

#include <algorithm>
#include <cmath>

namespace eng {

QUIVER_COMPONENT(Slider)

void Slider::setValue(float v) {
    v = clamp01(std::isfinite(v) ? v : 0);
    bool changed = v != value;
    value = v;
    show();
    if (changed) invokeBindings(onValueChanged, "onValueChanged", *this);
}

void Slider::pointerDown(const PointerEventData& e) {
    Selectable::pointerDown(e);
    if (interactable) setFromScreen(e.position);
}

bool Slider::navigate(int dx, int) {
    if (!dx) return false;
    // Steps land on multiples of the step, so a value set by the pointer rounds to the grid.
    float s = step > 0 ? step : 0.1f;
    float at = std::round(value / s) * s;
    setValue(at + static_cast<float>(dx) * s);
    return true;
}

void Slider::setFromScreen(Vec2 p) {
    if (!interactable) return;
    auto* rt = gameObject().getComponent<RectTransform>();
    if (!rt) return;
    SDL_FRect r = rt->screenRect();
    if (r.w <= 0) return;
    setValue((p.x - r.x) / r.w);
}

void Slider::show() {
    if (fill) fill->setFillAmount(value);
    if (!handle) return;
    auto* rt = gameObject().getComponent<RectTransform>();
    if (!rt) return;
    // The handle's parent is the slider: its local x runs over the slider's width about the pivot.
    float w = rt->rectSize().x;
    Vec2 at = handle->transform().localPosition();
    handle->transform().setLocalPosition({(value - rt->pivot.x) * w, at.y});
}

} // namespace eng

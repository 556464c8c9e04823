#pragma once
// Base of drawn widgets (images, texts): colour, pointer blocking and the tint a selectable applies.
#include "../Component.h"
#include "../Math.h"
#include "UiEvents.h"

namespace eng {

class Graphic : public Component, public UiDrawable {
  public:
    Color color = Color::white(); // base colour
    bool raycastTarget = true;    // takes (and blocks) the pointer

    void setColor(Color c) { color = c; }
    // Colour a button's state multiplies in; kept apart from `color` so game code can tint freely.
    Color stateTint() const { return tint_; }
    void setStateTint(Color c) { tint_ = c; }
    // color x state tint: what is drawn.
    Color drawColor() const;

  private:
    Color tint_ = Color::white();
};

} // namespace eng

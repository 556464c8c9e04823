#pragma once
// Keyboard and gamepad use of widgets. A FocusScope marks a panel or popup; the open scope drawn on
// top owns the navigation keys (arrows, WASD, the pad's d-pad and left stick move the focus among its
// interactable widgets; Return, Space and the pad's a press the focused one), and the focused widget
// is drawn inside a frame. With no scope open (a level in play) those keys are the game's.
#include "../Data.h"
#include "Selectable.h"

namespace eng {

class FocusScope : public Component {
  public:
    Ref<Selectable> firstSelected; // takes the focus first; default: the widget nearest the top left

    void onEnable() override;
    void onDisable() override;

    template <class D>
    static void describe(D& d) {
        d.field("firstSelected", &FocusScope::firstSelected);
    }
};

namespace Focus {
// The open scope drawn on top (latest canvas, then latest in the hierarchy), or nullptr.
FocusScope* topScope();
// True when a scope is open: the navigation keys belong to the widgets this frame.
bool navigating();
// The focused widget, or nullptr; it is always inside the top scope.
Selectable* focused();
void setFocused(Selectable* s);
// Whether the frame is drawn: after a key or the pad moved or used the focus, until a pointer press.
bool shown();
// Screen rect of the frame around the focused widget (empty when none is shown).
SDL_FRect frameRect();
// Draws the focus frame around a screen rect: a button drawn outside the widget toolkit (an overlay
// over the whole game) shows its focus the same way.
void drawFrameAround(SDL_Renderer* r, const SDL_FRect& widget);
} // namespace Focus

} // namespace eng

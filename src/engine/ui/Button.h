#pragma once
// A clickable widget: a press and release over the same interactable button calls its bindings and listeners.
#include "../Data.h"
#include "Selectable.h"

#include <functional>
#include <vector>

namespace eng {

class Button : public Selectable {
  public:
    std::vector<MethodBinding> onClick; // called in order on a click, before the code listeners

    // Adds a code listener; returns an id for removeListener.
    int addListener(std::function<void()> fn);
    void removeListener(int id);
    void removeAllListeners();
    // Clicks the button as the pointer would (nothing when it is not interactable or not active).
    void click();

    // Code listeners of a click on the button while it is not interactable (a locked level says so).
    int addRefusedListener(std::function<void()> fn);

    void pointerClick(const PointerEventData&) override;
    // A key press of the focused button acts as a click would: on a button that is not interactable,
    // its refused listeners run.
    void submit() override;
    bool focusable() const override { return interactable || !refused_.empty(); }

    template <class D>
    static void describe(D& d) {
        Selectable::describe(d);
        d.field("onClick", &Button::onClick);
    }

  private:
    void refuse();
    std::vector<std::pair<int, std::function<void()>>> listeners_, refused_;
    int nextListener_ = 1;
};

// Calls each binding; a binding whose target is gone is reported once in the log.
void invokeBindings(const std::vector<MethodBinding>& bindings, const char* what, const Component& owner);

} // namespace eng

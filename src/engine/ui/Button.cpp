/*
 * Turns a pointer click or a key submit into calls of the button's handlers. An active button that
 * is not interactable goes to refuse(); otherwise click() runs the onClick bindings, then the code
 * listeners.
 */
#include "Button.h"

#include "../GameObject.h"
#include "../Log.h"

namespace eng {

QUIVER_COMPONENT(Button)

void invokeBindings(const std::vector<MethodBinding>& bindings, const char* what, const Component& owner) {
    for (const MethodBinding& b : bindings)
        if (!b.invoke())
            log::warn(std::string(what) + " of " + owner.gameObject().path() + ": the target of " + b.method +
                      " is gone");
}

int Button::addListener(std::function<void()> fn) {
    int id = nextListener_++;
    listeners_.emplace_back(id, std::move(fn));
    return id;
}

int Button::addRefusedListener(std::function<void()> fn) {
    int id = nextListener_++;
    refused_.emplace_back(id, std::move(fn));
    return id;
}

void Button::removeListener(int id) {
    // Both lists draw ids from one counter, so an id matches in at most one of them.
    std::erase_if(listeners_, [id](auto& l) { return l.first == id; });
    std::erase_if(refused_, [id](auto& l) { return l.first == id; });
}

void Button::pointerClick(const PointerEventData&) {
    // An inactive button also goes to click(), which returns at once, so its refused listeners
    // stay silent.
    if (interactable || !isActiveAndEnabled()) {
        click();
        return;
    }
    refuse();
}

void Button::submit() {
    if (interactable || !isActiveAndEnabled()) {
        click();
        return;
    }
    refuse();
}

void Button::refuse() {
    // Runs over a copy, so a listener may edit the list.
    auto refused = refused_;
    for (auto& [id, fn] : refused)
        if (fn) fn();
}

void Button::removeAllListeners() {
    listeners_.clear();
    refused_.clear();
}

void Button::click() {
    if (!interactable || !isActiveAndEnabled()) return;
    Ref<Component> self(this);
    std::vector<MethodBinding> bindings = onClick; // a handler may edit the lists
    invokeBindings(bindings, "onClick", *this);
    // A binding may have destroyed this button; listeners_ must not be read then.
    if (!self) return;
    auto listeners = listeners_;
    for (auto& [id, fn] : listeners)
        if (fn) fn();
}

} // namespace eng

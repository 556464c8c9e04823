/*
 * Edits a one-line string from typed text while the field has focus. A click or submit makes the
 * field the canvas's selected widget, update() applies each frame's typing, and deselection leads
 * to endEdit(). The focused_ flag guards both ends, so one edit is closed only once. Changes from
 * setText() and from typing both pass through changed(), which refreshes the labels before it
 * tells the listeners.
 */
#include "InputField.h"
#include "base/Utf8.h"

#include "../Engine.h"
#include "../Platform.h"
#include "../io/Input.h"
#include "../render/Graphics.h"
#include "Button.h"
#include "Canvas.h"

#include <cmath>

namespace eng {

QUIVER_COMPONENT(InputField)

namespace {
// Keeps at most `limit` code points of s (limit 0: all).
std::string cut(std::string s, int limit) {
    if (limit <= 0) return s;
    // The limit counts code points but resize takes bytes: with limit 2, "éab" keeps the 3 bytes
    // of "éa".
    s.resize(quiver::utf8::prefixBytes(s, static_cast<size_t>(limit)));
    return s;
}

void textInput(bool on) {
    // Only a real window has an IME to start; headless runs read scripted text events.
    if (!platform::hasDisplay() || SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    if (on)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}
} // namespace

size_t InputField::codePoints(std::string_view s) { return quiver::utf8::length(s); }

void InputField::setText(std::string s) {
    s = cut(std::move(s), characterLimit);
    // Compared after the cut, so text that differs only beyond the limit counts as unchanged and
    // notifies nobody.
    if (s == text_) return;
    text_ = std::move(s);
    changed();
}

void InputField::start() {
    // Text loaded from data does not pass through setText(), so the limit is applied here, without
    // calling the change listeners.
    text_ = cut(text_, characterLimit);
    refreshLabels();
}

void InputField::onEnable() {
    Selectable::onEnable();
    refreshLabels();
}

void InputField::onDisable() {
    if (focused_) {
        // Cleared before the selection is dropped, so the resulting deselect() returns early from
        // endEdit() and no end-of-edit callbacks run.
        focused_ = false;
        textInput(false);
        if (Canvas::selected() == this) Canvas::setSelected(nullptr);
    }
    Selectable::onDisable();
}

void InputField::activateInputField() {
    if (focused_ || !interactable || !isActiveAndEnabled()) return;
    focused_ = true;
    Canvas::setSelected(this);
    textInput(true);
    refreshTint();
}

void InputField::deactivateInputField() {
    if (!focused_) return;
    // If another widget is already selected, clearing the selection would take it from that
    // widget, so the edit is ended directly.
    if (Canvas::selected() == this)
        Canvas::setSelected(nullptr); // calls deselect()
    else
        endEdit();
}

void InputField::deselect() { endEdit(); }

void InputField::endEdit() {
    if (!focused_) return;
    // Cleared before any callback, so one that calls deactivateInputField() returns at once
    // instead of recursing.
    focused_ = false;
    textInput(false);
    refreshTint();
    // A binding may destroy this field; the Ref then turns null and no member is touched
    // afterwards.
    Ref<Component> self(this);
    std::vector<MethodBinding> bindings = onEndEdit;
    invokeBindings(bindings, "onEndEdit", *this);
    if (!self) return;
    // Copies of the list and the text keep the loop valid when a listener adds or removes
    // listeners or changes the text.
    auto listeners = endEditListeners_;
    std::string t = text_;
    for (auto& [id, fn] : listeners)
        if (fn) fn(t);
}

void InputField::pointerClick(const PointerEventData&) { activateInputField(); }

void InputField::update() {
    if (!focused_) return;
    if (!interactable) {
        deactivateInputField();
        return;
    }
    // Works on a copy, so a frame's typing and Backspace give at most one change, and none if they
    // cancel out.
    std::string s = text_;
    size_t count = codePoints(s);
    const std::string& typed = Input::textEntered();
    for (size_t i = 0; i < typed.size();) {
        size_t next = i;
        bool control = quiver::utf8::decode(typed, next) < 0x20;
        size_t len = next - i;
        // Control characters are dropped, and input past the limit is ignored: with limit 5 and 4
        // present, typing "abc" adds only "a".
        if (!control && (characterLimit <= 0 || count < static_cast<size_t>(characterLimit))) {
            s.append(typed, i, len);
            ++count;
        }
        i += len;
    }
    if (Input::keyDown("Backspace") && !s.empty()) {
        size_t last = 0;
        for (size_t i = 0; i < s.size();) {
            // Ends up at the first byte of the last code point: for "aé" it goes 0, then 1, and
            // the resize leaves "a".
            last = i;
            quiver::utf8::decode(s, i);
        }
        s.resize(last);
    }
    if (s != text_) {
        text_ = std::move(s);
        changed();
    }
    // Checked last, so the end-of-edit callbacks receive what was typed in this same frame.
    if (Input::keyDown("Return") || Input::keyDown("Keypad Enter")) deactivateInputField();
}

int InputField::addEndEditListener(std::function<void(const std::string&)> fn) {
    // Both lists draw from one counter, so an id is not shared between them.
    endEditListeners_.emplace_back(nextListener_, std::move(fn));
    return nextListener_++;
}

int InputField::addValueChangedListener(std::function<void(const std::string&)> fn) {
    changedListeners_.emplace_back(nextListener_, std::move(fn));
    return nextListener_++;
}

void InputField::removeAllListeners() {
    endEditListeners_.clear();
    changedListeners_.clear();
}

void InputField::changed() {
    refreshLabels();
    auto listeners = changedListeners_;
    std::string t = text_;
    for (auto& [id, fn] : listeners)
        if (fn) fn(t);
}

void InputField::refreshLabels() {
    if (Text* t = textComponent.get()) t->setText(text_);
    if (Text* p = placeholder.get()) p->setEnabled(text_.empty());
}

void InputField::drawUiAfterChildren(const UiDrawContext& ctx) {
    if (!focused_ || !ctx.sdl) return;
    // Caret blinks on real time so it keeps blinking in a paused game.
    Engine* e = Engine::current();
    if (!e || std::fmod(e->time.unscaledTime, 1.0) >= 0.5) return;
    Text* t = textComponent.get();
    if (!t || !t->gameObject().activeInHierarchy()) return;
    auto p = ui::placementOf(t->gameObject());
    Font* f = t->resolvedFont();
    if (!p || !f) return;
    // The caret is placed in the text widget's rect, not the field's, so the context is copied and
    // given that placement.
    UiDrawContext tc = ctx;
    tc.placement = *p;
    tc.toScreen = ui::canvasToScreen() * p->toCanvas;
    SDL_FRect box = tc.screenRect();
    int px = t->screenFontSize(tc);
    Vec2 size =
        gfx::measureText(*f, px, t->text().empty() ? std::string_view("|") : std::string_view(t->text()));
    float width = t->text().empty() ? 0 : size.x;
    int h = horizontalAlign(t->alignment), v = verticalAlign(t->alignment);
    // The caret follows the end of the text: for a box at x 100, 200 wide, with 60 of text, it is
    // 160 left-aligned, 230 centred and 300 right-aligned.
    float x = h < 0 ? box.x + width : (h > 0 ? box.x + box.w : box.x + (box.w + width) * 0.5f);
    float y = v < 0 ? box.y : (v > 0 ? box.y + box.h - size.y : box.y + (box.h - size.y) * 0.5f);
    gfx::fillRect(ctx.sdl, {x + 1, y + size.y * 0.1f, std::max(1.0f, ctx.canvasScale * 2), size.y * 0.8f},
                  t->drawColor());
}

} // namespace eng

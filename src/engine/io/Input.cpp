/*
 * Turns queued device and scripted events into the input state that the game reads during a frame.
 * queue shows each event to the recorder and observer and appends it to pending; beginFrame, run
 * by a subsystem at the input step, clears the one-frame values and applies the events in order.
 * The query methods only look at the resulting state, which is reached through st(). While a
 * capture is set, beginFrame sends the events there instead and the game sees nothing pressed.
 */
#include "Input.h"

#include "../Engine.h"

#include <algorithm>
#include <deque>
#include <map>

namespace eng {

namespace {
// The down, up, text and wheel members last one frame; the held sets, the position and the axes
// carry over until an event or a reset changes them. The transparent std::less<> allows lookup by
// string_view without building a string.
struct State {
    bool down = false, held = false, up = false;
    Vec2 pos{};
    std::set<std::string, std::less<>> keysDown, keysHeld;
    std::string text;
    float wheel = 0;
    std::set<std::string, std::less<>> padsDown, padsHeld;
    std::map<std::string, float, std::less<>> axes;
    std::deque<InputEvent> pending;
    Input::WidgetLocator locator;
    Input::Capture capture;
    Input::Recorder recorder;
    Input::Recorder observer;
    int width = 1280, height = 720;
};
State& st() {
    static PerEngine<State> s;
    return *s;
}

// Applies queued events to the frame's state; a subsystem so it runs at the frame's input step.
class InputSubsystem : public Subsystem {
  public:
    void sampleInput() override { Input::beginFrame(); }
};
const bool registered = [] {
    Engine::registerSubsystemFactory(20, [](Engine&) { return std::make_unique<InputSubsystem>(); });
    return true;
}();
} // namespace

namespace Screen {
int width() { return st().width; }
int height() { return st().height; }
void setSize(int w, int h) {
    // Sizes below 1 are stored as 1, so code dividing by the width or height never divides by
    // zero.
    st().width = w > 0 ? w : 1;
    st().height = h > 0 ? h : 1;
}
} // namespace Screen

bool Input::pointerDown() { return st().down; }
bool Input::pointerHeld() { return st().held; }
bool Input::pointerUp() { return st().up; }
Vec2 Input::pointerPosition() { return st().pos; }
bool Input::keyDown(std::string_view name) { return st().keysDown.contains(name); }
bool Input::key(std::string_view name) { return st().keysHeld.contains(name); }
// Takes only the press: the key stays in keysHeld, so key() remains true and a repeated KeyDown
// does not count as a new press.
void Input::consumeKey(std::string_view name) {
    if (auto it = st().keysDown.find(name); it != st().keysDown.end()) st().keysDown.erase(it);
}
void Input::consumePad(std::string_view button) {
    if (auto it = st().padsDown.find(button); it != st().padsDown.end()) st().padsDown.erase(it);
}
const std::string& Input::textEntered() { return st().text; }
bool Input::padDown(std::string_view button) { return st().padsDown.contains(button); }
bool Input::pad(std::string_view button) { return st().padsHeld.contains(button); }
float Input::wheel() { return st().wheel; }
float Input::padAxis(std::string_view axis) {
    auto it = st().axes.find(axis);
    return it == st().axes.end() ? 0.0f : it->second;
}

void Input::queue(InputEvent e) {
    // Both watchers run at queue time, before the event is moved into pending, so they also see
    // events that a capture will later take.
    if (st().recorder) st().recorder(e);
    if (st().observer) st().observer(e);
    st().pending.push_back(std::move(e));
}

void Input::setRecorder(Recorder f) { st().recorder = std::move(f); }
void Input::setObserver(Recorder f) { st().observer = std::move(f); }
const std::deque<InputEvent>& Input::pendingEvents() { return st().pending; }

// Clearing the held state means a release arriving later for an old pointer press reports no
// pointerUp in the new scene. The capture, the watchers and pending are left alone.
void Input::sceneSwitched() {
    State& s = st();
    s.down = s.held = s.up = false;
    s.pos = {};
    s.keysDown.clear();
    s.keysHeld.clear();
    s.text.clear();
    s.wheel = 0;
    s.padsDown.clear();
    s.padsHeld.clear();
    s.axes.clear();
}

void Input::beginFrame() {
    State& s = st();
    s.down = s.up = false;
    s.keysDown.clear();
    s.padsDown.clear();
    s.text.clear();
    s.wheel = 0;
    if (s.capture) {
        // A press under way is dropped without a release: the game never sees a click it did not start.
        s.held = false;
        s.keysHeld.clear();
        s.padsHeld.clear();
        s.axes.clear();
        // The capture is checked again for each event: if it clears itself, the remaining events
        // wait in pending for the next frame and go to the game.
        while (!s.pending.empty() && s.capture) {
            InputEvent e = std::move(s.pending.front());
            s.pending.pop_front();
            // Calling a copy keeps the running function alive when it replaces or clears
            // s.capture.
            Input::Capture f = s.capture; // the capture may clear itself
            f(e);
        }
        return;
    }
    bool transition = false;
    while (!s.pending.empty()) {
        InputEvent& e = s.pending.front();
        bool isTransition = e.kind == InputEvent::Kind::PointerDown || e.kind == InputEvent::Kind::PointerUp;
        // The event stays at the front, and everything behind it waits too, which preserves the
        // order. A queued press, move, release, press takes three frames: press and move, then
        // release, then press.
        if (isTransition && transition) break; // press and release in separate frames, like a device
        switch (e.kind) {
        case InputEvent::Kind::PointerDown:
            // A press while already held only moves the pointer; it does not use up the frame's
            // one transition.
            if (!s.held) {
                s.down = s.held = true;
                transition = true;
            }
            s.pos = e.screen;
            break;
        case InputEvent::Kind::PointerMove:
            s.pos = e.screen;
            break;
        case InputEvent::Kind::PointerUp:
            if (s.held) {
                s.up = true;
                s.held = false;
                transition = true;
            }
            s.pos = e.screen;
            break;
        case InputEvent::Kind::KeyDown:
            // Key repeat sends KeyDown again for a held key, so only the first one counts as a
            // press. A KeyUp in the same frame clears the hold but leaves keyDown true, so a quick
            // tap is not lost.
            if (!s.keysHeld.contains(e.value)) s.keysDown.insert(e.value);
            s.keysHeld.insert(e.value);
            break;
        case InputEvent::Kind::KeyUp:
            s.keysHeld.erase(e.value);
            break;
        case InputEvent::Kind::Text:
            s.text += e.value;
            break;
        case InputEvent::Kind::PadDown:
            if (!s.padsHeld.contains(e.value)) {
                s.padsDown.insert(e.value);
                // Escape enters keysDown only, so key("Escape") stays false while the pad button
                // is held. The button's own press is recorded separately, and consuming one leaves
                // the other.
                if (isBack(e)) s.keysDown.insert("Escape");
            }
            s.padsHeld.insert(e.value);
            break;
        case InputEvent::Kind::PadUp:
            s.padsHeld.erase(e.value);
            break;
        case InputEvent::Kind::PadAxis:
            s.axes[e.value] = std::clamp(e.amount, -1.0f, 1.0f);
            break;
        case InputEvent::Kind::Wheel:
            // Steps add up within a frame: 1, 1 and -1 give 1.
            s.wheel += e.amount;
            break;
        }
        s.pending.pop_front();
    }
}

// Replacing the whole state also drops pending events and the capture, so what must survive is
// saved first and put back afterwards.
void Input::reset() {
    WidgetLocator keep = st().locator;
    Recorder recorder = st().recorder;
    Recorder observer = st().observer;
    int w = st().width, h = st().height;
    st() = State{};
    st().locator = std::move(keep);
    st().recorder = std::move(recorder);
    st().observer = std::move(observer);
    st().width = w;
    st().height = h;
}

bool Input::isBack(const InputEvent& e) {
    using K = InputEvent::Kind;
    return (e.kind == K::KeyDown && e.value == "Escape") || (e.kind == K::PadDown && (e.value == "b" || e.value == "back"));
}

bool Input::isSubmit(const InputEvent& e) {
    using K = InputEvent::Kind;
    return (e.kind == K::KeyDown && (e.value == "Return" || e.value == "Space")) || (e.kind == K::PadDown && e.value == "a");
}

bool Input::isKeyOrPad(const InputEvent& e) {
    using K = InputEvent::Kind;
    return e.kind == K::KeyDown || e.kind == K::KeyUp || e.kind == K::PadDown || e.kind == K::PadUp || e.kind == K::PadAxis;
}

// Takes effect at the next beginFrame, which also hands over events queued before this call.
void Input::setCapture(Capture f) { st().capture = std::move(f); }
bool Input::captured() { return static_cast<bool>(st().capture); }

void Input::setWidgetLocator(WidgetLocator f) { st().locator = std::move(f); }
std::optional<Vec2> Input::locateWidget(std::string_view path) {
    return st().locator ? st().locator(path) : std::nullopt;
}

} // namespace eng

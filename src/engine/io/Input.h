#pragma once
// Pointer (left mouse button or first touch), keys by name, typed text and gamepad buttons and axes,
// as seen by this frame.
#include "../Math.h"

#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

// Size of the drawable screen in pixels (the window, or 1280x720 headless).
namespace Screen {
int width();
int height();
void setSize(int w, int h);
} // namespace Screen

// One device event waiting to be applied at the frame's input step.
struct InputEvent {
    enum class Kind { PointerDown, PointerMove, PointerUp, KeyDown, KeyUp, Text, PadDown, PadUp, PadAxis, Wheel } kind;
    Vec2 screen{};     // pointer events: pixels, origin top-left
    // Key name ("A", "Escape", "Backspace", "Return", "F3"), typed text, or a gamepad button ("a", "b",
    // "start", "dpup", ...) or axis ("leftx", "lefty", "righttrigger", ...) by SDL's controller names.
    std::string value;
    float amount = 0; // PadAxis: -1..1 for sticks (y grows downwards), 0..1 for triggers; Wheel: steps, up > 0
};

class Input {
  public:
    // Pointer: went down / is held / went up during this frame, and its screen position.
    static bool pointerDown();
    static bool pointerHeld();
    static bool pointerUp();
    static Vec2 pointerPosition();
    // Keys by name: went down this frame / is held.
    static bool keyDown(std::string_view name);
    static bool key(std::string_view name);
    // A popup that handled a key press takes it: keyDown is false for it for the rest of the frame.
    static void consumeKey(std::string_view name);
    static void consumePad(std::string_view button);
    // Text typed during this frame.
    static const std::string& textEntered();
    // Gamepad buttons by name: went down this frame / is held; an axis' latest value (0 when never
    // moved). Every connected pad feeds the same names. The pad's "b" and "back" also count as the key
    // Escape going down: they are "back" wherever Escape is.
    static bool padDown(std::string_view button);
    static bool pad(std::string_view button);
    static float padAxis(std::string_view axis);
    // Mouse wheel steps turned during this frame (away from the player > 0).
    static float wheel();

    // What an event means to menus and popups, for code that reads raw events (a capture): "back"
    // (Escape, the pad's b and back) and "press the focused widget" (Return, Space, the pad's a).
    static bool isBack(const InputEvent& e);
    static bool isSubmit(const InputEvent& e);
    // A key or pad event (not the pointer's, the wheel's or typed text).
    static bool isKeyOrPad(const InputEvent& e);

    // Device and scripted sources queue events; the frame's input step applies them.
    static void queue(InputEvent e);
    // Sees every event as it is queued (a run being recorded); empty: none. Kept across reset().
    using Recorder = std::function<void(const InputEvent&)>;
    static void setRecorder(Recorder f);
    // A second watcher of queued events (a level's recording), kept across reset().
    static void setObserver(Recorder f);
    // Events queued and not yet applied, oldest first.
    static const std::deque<InputEvent>& pendingEvents();
    // A new scene starts with nothing pressed or held; queued events stay for its first frame.
    static void sceneSwitched();
    // Applies queued events for a new frame: at most one pointer press or release per frame.
    static void beginFrame();
    static void reset();

    // Finds a widget's screen centre by object path, for scripted clicks (set by the widget toolkit).
    using WidgetLocator = std::function<std::optional<Vec2>(std::string_view path)>;
    static void setWidgetLocator(WidgetLocator f);
    static std::optional<Vec2> locateWidget(std::string_view path);

    // While a capture is set (a full-screen overlay covers the game), device events go to it and the
    // game sees neither pointer nor keys; an empty capture gives input back to the game.
    using Capture = std::function<void(const InputEvent&)>;
    static void setCapture(Capture f);
    static bool captured();
};

} // namespace eng

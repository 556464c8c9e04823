#pragma once
// Pointer (left mouse button or first touch), keys by name and typed text, as seen by this frame.
#include "../Math.h"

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
    enum class Kind { PointerDown, PointerMove, PointerUp, KeyDown, KeyUp, Text } kind;
    Vec2 screen{};     // pointer events: pixels, origin top-left
    std::string value; // key name ("A", "Escape", "Backspace", "Return", "F3") or typed text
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
    // Text typed during this frame.
    static const std::string& textEntered();

    // Device and scripted sources queue events; the frame's input step applies them.
    static void queue(InputEvent e);
    // Sees every event as it is queued (a run being recorded); empty: none. Kept across reset().
    using Recorder = std::function<void(const InputEvent&)>;
    static void setRecorder(Recorder f);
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

#pragma once
// Scripted input of headless runs: timed pointer, drag, key, text, widget-click and gamepad events.
#include "../Math.h"
#include "Input.h"

#include <nlohmann/json.hpp>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace eng {

class ScriptedInput {
  public:
    struct Step {
        double t = 0;
        enum class Kind { Down, Move, Up, KeyDown, KeyUp, Text, Click, PadDown, PadUp, PadAxis, Wheel } kind = Kind::Move;
        Vec2 point{};
        bool world = true; // point is in world units (else screen pixels)
        std::string value; // key, text, widget path, gamepad button or axis
        float amount = 0;  // gamepad axis value, wheel steps
    };

    // Reads and validates a script; throws DataError naming the file, the event and the problem.
    static ScriptedInput fromFile(const std::string& path);
    // A script is a list of events, or {"events": [...], "frameTimes": [...]} for a run whose frames
    // did not all step the fixed frame time: frame N then steps frameTimes[N-1] seconds.
    static ScriptedInput fromJson(const nlohmann::json& doc, const std::string& source);
    // Checks a list of frame steps (seconds, kMinFrameTime to kMaxFrameTime each); an error text if not.
    static std::optional<std::string> readFrameTimes(const nlohmann::json& list, std::vector<double>& out);
    static constexpr double kMinFrameTime = 1e-6, kMaxFrameTime = 1.0;
    const std::vector<double>& frameTimes() const { return frameTimes_; }

    // Queues every step due by `now` (seconds since the run started) into the frame's input.
    // Returns an error text when a click names a widget that does not exist.
    std::optional<std::string> feed(double now);
    bool finished() const { return next_ >= steps_.size(); }
    // Gamepad events go here instead of the frame's input (a test that plays them on a virtual
    // device, so they come back through the device path); empty: queued like the rest.
    using PadSink = std::function<void(const InputEvent&)>;
    void setPadSink(PadSink f) { padSink_ = std::move(f); }
    const std::vector<Step>& steps() const { return steps_; }

  private:
    std::vector<Step> steps_;
    std::vector<double> frameTimes_;
    size_t next_ = 0;
    PadSink padSink_;
};

// The events queued during a run, as a script that queues them again at the same frames: each
// event carries the time the frame's script feed is given, pointer points are on the 1280x720
// headless screen and key presses come as separate down and up halves.
class InputRecording {
  public:
    static constexpr int kScreenW = 1280, kScreenH = 720;
    // `t`: the time the current frame feeds its script with (seconds since the run started).
    void add(double t, const InputEvent& e);
    // Points kept in the screen's own pixels instead of the headless screen's (a recording that
    // says which screen it was made on).
    void keepScreenPixels(bool keep) { keepPixels_ = keep; }
    // One frame's time step; `fixed` is the step a headless run takes.
    void addFrame(float dt, float fixed);
    const nlohmann::json& events() const { return events_; }
    // Every frame's step, when some frame did not step the fixed time; else empty.
    std::vector<double> frameTimes() const { return irregular_ ? frames_ : std::vector<double>{}; }
    // Writes the script (atomically); false with an error text when it cannot.
    bool save(const std::string& path, std::string& error) const;

  private:
    nlohmann::json events_ = nlohmann::json::array();
    std::vector<double> frames_;
    bool irregular_ = false;
    bool keepPixels_ = false;
};

} // namespace eng

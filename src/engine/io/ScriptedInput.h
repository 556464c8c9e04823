#pragma once
// Scripted input of headless runs: timed pointer, drag, key, text and widget-click events.
#include "../Math.h"
#include "Input.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace eng {

class ScriptedInput {
  public:
    struct Step {
        double t = 0;
        enum class Kind { Down, Move, Up, KeyDown, KeyUp, Text, Click } kind = Kind::Move;
        Vec2 point{};
        bool world = true; // point is in world units (else screen pixels)
        std::string value; // key, text, or widget path
    };

    // Reads and validates a script; throws DataError naming the file, the event and the problem.
    static ScriptedInput fromFile(const std::string& path);
    static ScriptedInput fromJson(const nlohmann::json& doc, const std::string& source);

    // Queues every step due by `now` (seconds since the run started) into the frame's input.
    // Returns an error text when a click names a widget that does not exist.
    std::optional<std::string> feed(double now);
    bool finished() const { return next_ >= steps_.size(); }
    const std::vector<Step>& steps() const { return steps_; }

  private:
    std::vector<Step> steps_;
    size_t next_ = 0;
};

// The events queued during a run, as a script that queues them again at the same frames: each
// event carries the time the frame's script feed is given, pointer points are on the 1280x720
// headless screen and key presses come as separate down and up halves.
class InputRecording {
  public:
    static constexpr int kScreenW = 1280, kScreenH = 720;
    // `t`: the time the current frame feeds its script with (seconds since the run started).
    void add(double t, const InputEvent& e);
    const nlohmann::json& events() const { return events_; }
    // Writes the script (atomically); false with an error text when it cannot.
    bool save(const std::string& path, std::string& error) const;

  private:
    nlohmann::json events_ = nlohmann::json::array();
};

} // namespace eng

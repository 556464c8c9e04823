/*
 * Plays timed input from a JSON script and writes live input back out in the same format. Loading
 * checks the events, expands drags and key presses into single steps and sorts them by time; the
 * run then calls feed() with its clock, which moves a cursor through the list and queues what has
 * come due. Recording goes the other way: add() turns an input event into a JSON entry, addFrame()
 * notes the frame's step, and save() writes the form fromJson() reads. A bad script ends in a
 * DataError at load, while a click on a widget that cannot be located surfaces only in feed().
 */
#include "ScriptedInput.h"
#include "base/AtomicFile.h"

#include "../DataLoader.h"
#include "../render/Camera.h"
#include "Input.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

namespace eng {

namespace {
constexpr double kDragStep = 1.0 / 60.0;
// A script covers at most a day of play, a drag or a key hold at most an hour, points stay on the
// world's scale, and the expanded script stays small enough to hold.
constexpr double kMaxTime = 86400;
constexpr double kMaxHold = 3600;
constexpr double kMaxCoordinate = 1e6;
constexpr size_t kMaxSteps = 1000000;

// Both bounds are inclusive. The type test must come first: get<double>() throws the JSON
// library's own exception on a string or list, and callers want to report a DataError instead.
bool inRange(const nlohmann::json& v, double lo, double hi) {
    return v.is_number() && v.get<double>() >= lo && v.get<double>() <= hi;
}

// Reads the point of a pointer event and reports its space through `world`. If both keys are
// present, "world" wins and "screen" is ignored.
Vec2 readPoint(const nlohmann::json& e, bool& world, const std::string& where) {
    const char* key = e.contains("world") ? "world" : (e.contains("screen") ? "screen" : nullptr);
    if (!key) throw DataError(where + ": needs \"world\": [x, y] or \"screen\": [x, y]");
    world = std::string(key) == "world";
    const auto& p = e[key];
    if (!p.is_array() || p.size() != 2 || !inRange(p[0], -kMaxCoordinate, kMaxCoordinate) ||
        !inRange(p[1], -kMaxCoordinate, kMaxCoordinate))
        throw DataError(where + ": \"" + key + "\" must be [x, y] within +-1e6");
    // Narrowing to float is why the range matters: near 1e6 neighbouring floats are still only
    // 0.0625 apart.
    return {p[0].get<float>(), p[1].get<float>()};
}
// Like readPoint, but for the ends of a drag, whose space is given once for both by "space";
// `what` is used only in the error text.
Vec2 readPair(const nlohmann::json& p, const std::string& where, const char* what) {
    if (!p.is_array() || p.size() != 2 || !inRange(p[0], -kMaxCoordinate, kMaxCoordinate) ||
        !inRange(p[1], -kMaxCoordinate, kMaxCoordinate))
        throw DataError(where + ": \"" + what + "\" must be [x, y] within +-1e6");
    return {p[0].get<float>(), p[1].get<float>()};
}
} // namespace

ScriptedInput ScriptedInput::fromFile(const std::string& path) {
    return fromJson(Loader::readJsonFile(path), path);
}

// Reports a problem as text so that the caller can put its own source name in front. On a bad
// entry, `out` keeps the values read before it.
std::optional<std::string> ScriptedInput::readFrameTimes(const nlohmann::json& list, std::vector<double>& out) {
    out.clear();
    if (!list.is_array()) return "\"frameTimes\" is a list of seconds";
    out.reserve(list.size());
    for (const auto& v : list) {
        if (!inRange(v, kMinFrameTime, kMaxFrameTime))
            return "\"frameTimes\" holds seconds from 1e-6 to 1, got " + jsonfile::quote(v);
        out.push_back(v.get<double>());
    }
    return std::nullopt;
}

ScriptedInput ScriptedInput::fromJson(const nlohmann::json& whole, const std::string& source) {
    ScriptedInput s;
    const nlohmann::json* events = &whole;
    if (whole.is_object()) {
        // Unknown keys are refused so that a misspelt "frameTimes" fails loudly instead of playing
        // with the wrong frame steps.
        for (auto& [k, v] : whole.items())
            if (k != "events" && k != "frameTimes") throw DataError(source + ": unknown key \"" + k + "\"");
        if (!whole.contains("events")) throw DataError(source + ": needs \"events\"");
        events = &whole["events"];
        if (whole.contains("frameTimes"))
            if (auto err = readFrameTimes(whole["frameTimes"], s.frameTimes_)) throw DataError(source + ": " + *err);
    }
    // A document that is neither object nor list also arrives here unchanged and is refused by the
    // next check.
    const nlohmann::json& doc = *events;
    if (!doc.is_array()) throw DataError(source + ": scripted input is a list of timed events");
    for (size_t i = 0; i < doc.size(); ++i) {
        const auto& e = doc[i];
        std::string where = source + ": event " + std::to_string(i + 1);
        if (!e.is_object()) throw DataError(where + ": expected an object");
        if (!e.contains("t") || !inRange(e["t"], 0, kMaxTime))
            throw DataError(where + ": needs a time \"t\" from 0 to 86400 seconds");
        double t = e["t"].get<double>();
        // Only the keys that name a kind are counted; "world", "space", "hold" and the like merely
        // qualify one. The branches below rely on exactly one being present.
        int kinds = int(e.contains("pointer")) + int(e.contains("drag")) + int(e.contains("key")) +
                    int(e.contains("click")) + int(e.contains("text")) + int(e.contains("pad")) +
                    int(e.contains("axis")) + int(e.contains("wheel"));
        if (kinds != 1)
            throw DataError(where + ": needs exactly one of pointer, drag, key, text, click, pad, axis, wheel");
        Step st;
        st.t = t;
        if (e.contains("pointer")) {
            // A value that is not a string becomes "", which matches none of the words and so ends
            // in the DataError below.
            std::string p = e["pointer"].is_string() ? e["pointer"].get<std::string>() : "";
            if (p == "down")
                st.kind = Step::Kind::Down;
            else if (p == "move")
                st.kind = Step::Kind::Move;
            else if (p == "up")
                st.kind = Step::Kind::Up;
            else
                throw DataError(where + ": \"pointer\" is \"down\", \"move\" or \"up\"");
            st.point = readPoint(e, st.world, where);
            s.steps_.push_back(st);
        } else if (e.contains("drag")) {
            const auto& d = e["drag"];
            if (!d.is_object() || !d.contains("from") || !d.contains("to"))
                throw DataError(where + ": \"drag\" needs \"from\" and \"to\"");
            Vec2 from = readPair(d["from"], where, "from"), to = readPair(d["to"], where, "to");
            if (d.contains("duration") && !inRange(d["duration"], 0, kMaxHold))
                throw DataError(where + ": \"duration\" must be from 0 to 3600 seconds");
            double dur = d.contains("duration") ? d["duration"].get<double>() : 0.3;
            bool world = !(d.contains("space") && d["space"] == "screen");
            // Checked before expanding, so an oversized drag never allocates its steps. The 3
            // stands for the press, the closing move and the release. A one-hour drag takes about
            // 216,000 steps, so four fit in a script and a fifth is refused.
            if (s.steps_.size() + dur / kDragStep + 3 > kMaxSteps)
                throw DataError(where + ": the script has more than a million input steps");
            s.steps_.push_back({t, Step::Kind::Down, from, world, {}});
            // Starts one step in because the press already covers u = 0. A 0.04 s drag gets moves
            // at about 0.0167 and 0.0333; a zero duration skips the loop, so u / dur never divides
            // by zero.
            for (double u = kDragStep; u < dur; u += kDragStep) {
                float k = static_cast<float>(u / dur);
                s.steps_.push_back({t + u, Step::Kind::Move, from + (to - from) * k, world, {}});
            }
            // The loop stops short of `dur`, so this move puts the pointer exactly on `to` before
            // the release.
            s.steps_.push_back({t + dur, Step::Kind::Move, to, world, {}});
            // The extra microsecond exceeds feed()'s tolerance, so when a frame falls exactly on t
            // + dur, the release waits for the next feed.
            s.steps_.push_back({t + dur + 1e-6, Step::Kind::Up, to, world, {}});
        } else if (e.contains("key") || e.contains("pad")) {
            // A key or a gamepad button: pressed for "hold" seconds, or one half of a press.
            bool pad = e.contains("pad");
            const char* what = pad ? "pad" : "key";
            if (!e[what].is_string() || e[what].get<std::string>().empty())
                throw DataError(where + ": \"" + what + "\" must be a " + (pad ? "button" : "key") + " name");
            if (e.contains("hold") && !inRange(e["hold"], 0, kMaxHold))
                throw DataError(where + ": \"hold\" must be from 0 to 3600 seconds");
            std::string name = e[what].get<std::string>();
            Step::Kind down = pad ? Step::Kind::PadDown : Step::Kind::KeyDown;
            Step::Kind up = pad ? Step::Kind::PadUp : Step::Kind::KeyUp;
            if (e.contains("action")) {
                // One half of a press, as a recording writes it: the release lands in the very
                // frame it was made in.
                std::string a = e["action"].is_string() ? e["action"].get<std::string>() : "";
                // "hold" asks for both halves of a press and "action" for one, so the two cannot
                // be combined.
                if ((a != "down" && a != "up") || e.contains("hold"))
                    throw DataError(where + ": \"action\" is \"down\" or \"up\", without \"hold\"");
                s.steps_.push_back({t, a == "down" ? down : up, {}, true, name});
                continue;
            }
            double hold = e.contains("hold") ? e["hold"].get<double>() : 0.0;
            s.steps_.push_back({t, down, {}, true, name});
            // Without "hold", a press at t = 2 is released at 2.000001: a feed at exactly 2 sees
            // the key go down and a later one sees it go up. With "hold" 0.5 the release is at
            // 2.5.
            s.steps_.push_back({t + std::max(hold, 1e-6), up, {}, true, name});
        } else if (e.contains("wheel")) {
            if (!inRange(e["wheel"], -100, 100)) throw DataError(where + ": \"wheel\" is a step count from -100 to 100");
            s.steps_.push_back({t, Step::Kind::Wheel, {}, true, {}, e["wheel"].get<float>()});
        } else if (e.contains("axis")) {
            if (!e["axis"].is_string() || e["axis"].get<std::string>().empty())
                throw DataError(where + ": \"axis\" must be an axis name");
            if (!e.contains("value") || !inRange(e["value"], -1, 1))
                throw DataError(where + ": \"axis\" needs a \"value\" from -1 to 1");
            s.steps_.push_back(
                {t, Step::Kind::PadAxis, {}, true, e["axis"].get<std::string>(), e["value"].get<float>()});
        } else if (e.contains("text")) {
            if (!e["text"].is_string()) throw DataError(where + ": \"text\" must be a text");
            s.steps_.push_back({t, Step::Kind::Text, {}, true, e["text"].get<std::string>()});
        } else {
            // With exactly one kind present, only "click" is left here. The path is kept as text
            // and turned into a position when the step is fed.
            if (!e["click"].is_string() || e["click"].get<std::string>().empty())
                throw DataError(where + ": \"click\" must be a widget path");
            s.steps_.push_back({t, Step::Kind::Click, {}, false, e["click"].get<std::string>()});
        }
    }
    // feed() stops at the first step not yet due, so the list must be in time order. Expanded
    // drags can overlap later events: a key at 0.5 ends up among the moves of a drag from 0 to 1.
    // Stability keeps script order for equal times.
    std::stable_sort(s.steps_.begin(), s.steps_.end(),
                     [](const Step& a, const Step& b) { return a.t < b.t; });
    return s;
}

std::optional<std::string> ScriptedInput::feed(double now) {
    // The tolerance absorbs rounding when frame times are summed, so a clock at 0.9999999999 still
    // plays a step set for 1. After a long frame, all overdue steps are queued in one call.
    while (next_ < steps_.size() && steps_[next_].t <= now + 1e-9) {
        // The cursor moves on before the step is played, so a failed click is not retried; the
        // steps after it wait for the next call.
        const Step& s = steps_[next_++];
        // World points are converted when the step plays, not at load. The result is used only by
        // the pointer kinds.
        Vec2 screen = s.world ? worldToScreen(s.point) : s.point;
        switch (s.kind) {
        case Step::Kind::Down:
            Input::queue({InputEvent::Kind::PointerDown, screen, {}});
            break;
        case Step::Kind::Move:
            Input::queue({InputEvent::Kind::PointerMove, screen, {}});
            break;
        case Step::Kind::Up:
            Input::queue({InputEvent::Kind::PointerUp, screen, {}});
            break;
        case Step::Kind::KeyDown:
            Input::queue({InputEvent::Kind::KeyDown, {}, s.value});
            break;
        case Step::Kind::KeyUp:
            Input::queue({InputEvent::Kind::KeyUp, {}, s.value});
            break;
        case Step::Kind::Text:
            Input::queue({InputEvent::Kind::Text, {}, s.value});
            break;
        case Step::Kind::Wheel:
            Input::queue({InputEvent::Kind::Wheel, {}, {}, s.amount});
            break;
        case Step::Kind::PadDown:
        case Step::Kind::PadUp:
        case Step::Kind::PadAxis: {
            InputEvent e{s.kind == Step::Kind::PadDown ? InputEvent::Kind::PadDown
                         : s.kind == Step::Kind::PadUp ? InputEvent::Kind::PadUp
                                                       : InputEvent::Kind::PadAxis,
                         {}, s.value, s.amount};
            if (padSink_)
                padSink_(e);
            else
                Input::queue(std::move(e));
            break;
        }
        case Step::Kind::Click: {
            auto at = Input::locateWidget(s.value);
            if (!at) return "scripted click: no widget at \"" + s.value + "\"";
            // Press and release are queued together at the same spot, so a click takes place
            // within one feed.
            Input::queue({InputEvent::Kind::PointerDown, *at, {}});
            Input::queue({InputEvent::Kind::PointerUp, *at, {}});
            break;
        }
        }
    }
    return std::nullopt;
}

} // namespace eng

namespace eng {

// Clicks and drags have no entry kind of their own here; they are recorded as the pointer events
// they produced.
void InputRecording::add(double t, const InputEvent& e) {
    nlohmann::json ev{{"t", t}};
    // Points on the 1280x720 screen of a headless run; a window is letterboxed to the same shape.
    auto point = [&] {
        Vec2 p = e.screen;
        // Read for each point, so changing the setting midway affects only events added
        // afterwards.
        if (keepPixels_) return nlohmann::json::array({p.x, p.y});
        // On a 1920 pixel wide screen, x = 960 is stored as 960 * 1280 / 1920 = 640. A screen that
        // already has the target size skips the arithmetic.
        if (Screen::width() != kScreenW) p.x = static_cast<float>(p.x * (double(kScreenW) / Screen::width()));
        if (Screen::height() != kScreenH) p.y = static_cast<float>(p.y * (double(kScreenH) / Screen::height()));
        return nlohmann::json::array({p.x, p.y});
    };
    switch (e.kind) {
    case InputEvent::Kind::PointerDown:
        ev["pointer"] = "down", ev["screen"] = point();
        break;
    case InputEvent::Kind::PointerMove:
        ev["pointer"] = "move", ev["screen"] = point();
        break;
    case InputEvent::Kind::PointerUp:
        ev["pointer"] = "up", ev["screen"] = point();
        break;
    case InputEvent::Kind::KeyDown:
        ev["key"] = e.value, ev["action"] = "down";
        break;
    case InputEvent::Kind::KeyUp:
        ev["key"] = e.value, ev["action"] = "up";
        break;
    case InputEvent::Kind::Text:
        ev["text"] = e.value;
        break;
    case InputEvent::Kind::PadDown:
        ev["pad"] = e.value, ev["action"] = "down";
        break;
    case InputEvent::Kind::PadUp:
        ev["pad"] = e.value, ev["action"] = "up";
        break;
    case InputEvent::Kind::PadAxis:
        ev["axis"] = e.value, ev["value"] = e.amount;
        break;
    case InputEvent::Kind::Wheel:
        ev["wheel"] = e.amount;
        break;
    }
    events_.push_back(std::move(ev));
}

void InputRecording::addFrame(float dt, float fixed) {
    // Steps are stored even while all are regular, because one odd frame later makes the whole
    // list necessary.
    frames_.push_back(static_cast<double>(dt));
    // Once set, the flag stays set. The comparison is exact, so the slightest difference from
    // `fixed` counts.
    irregular_ = irregular_ || dt != fixed;
}

bool InputRecording::save(const std::string& path, std::string& error) const {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target(path);
    // The error_code overload keeps a failure here from throwing; the function's result comes from
    // the write at the end.
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    // One event a line: readable, and a diff of two recordings shows the frames that differ.
    std::string text = "[";
    // The `replace` handler swaps invalid UTF-8 in recorded text for a replacement character,
    // where a plain dump() would throw and lose the recording.
    for (size_t i = 0; i < events_.size(); ++i)
        text += (i ? ",\n " : "\n ") + events_[i].dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    text += "\n]";
    // Regular runs stay a plain list; otherwise the list is wrapped in the object form, with one
    // step per frame.
    if (irregular_) text = "{\"frameTimes\": " + nlohmann::json(frames_).dump() + ",\n\"events\": " + text + "}";
    text += "\n";
    return fileio::writeAtomic(path, text, error);
}

} // namespace eng

// Each engine's recording of the level it plays, from the level's scene load to its win.
#include "LevelRecorder.h"
#include "Replay.h"
#include "base/AtomicFile.h"

#include "core/LevelOutcome.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Runner.h"
#include "engine/io/Input.h"
#include "engine/io/ScriptedInput.h"

#include <optional>
#include <vector>

namespace replay {

namespace {

eng::PerEngine<WinSink> g_sink;

// Longest recording kept: past it a level is not sent (the reader refuses longer runs too).
constexpr int64_t kMaxRecordedFrames = 2160000;

class LevelRecorderSystem : public eng::Subsystem {
  public:
    explicit LevelRecorderSystem(eng::Engine& e) : engine_(e) {
        eng::Input::setObserver([this](const eng::InputEvent& ev) {
            if (recording_) queued_.push_back(ev);
        });
    }
    ~LevelRecorderSystem() override { eng::Input::setObserver(nullptr); }

    void sceneLoaded(eng::Scene& s) override {
        recording_ = true;
        sent_ = false;
        scene_ = s.name();
        seed_ = engine_.sceneSeed();
        clock_ = 0;
        frames_ = 0;
        input_ = eng::InputRecording{};
        input_.keepScreenPixels(true);
        width_ = eng::Screen::width();
        height_ = eng::Screen::height();
        resized_ = false;
        // What is still queued now is what the scene's first frame applies, whenever it was queued.
        const auto& pending = eng::Input::pendingEvents();
        queued_.assign(pending.begin(), pending.end());
    }

    void endFrame() override {
        if (!recording_) return;
        const float dt = engine_.time.unscaledDeltaTime;
        // Points are pixels of the screen the level started on: a resize makes them another screen's.
        resized_ = resized_ || eng::Screen::width() != width_ || eng::Screen::height() != height_;
        // Summed as the engine sums its clock, so a replay fed at its own clock meets the same times.
        clock_ += dt;
        ++frames_;
        input_.addFrame(dt, engine_.options().fixedFrameTime);
        for (const auto& ev : queued_)
            input_.add(clock_, ev);
        queued_.clear();
        if (frames_ >= kMaxRecordedFrames) recording_ = false;
        if (sent_) return;
        // Engines no one takes a replay from (a solver's attempts) do not look for the win.
        const WinSink& sink = *g_sink;
        const eng::RunOptions* run = eng::runOptions();
        const bool toFile = run && !run->replayOutFile.empty();
        if ((!sink && !toFile) || !core::levelOutcome().gamewin) return;
        sent_ = true;
        recording_ = false;
        std::string body = build();
        if (body.empty()) return;
        if (toFile) {
            std::string err;
            if (fileio::writeAtomic(run->replayOutFile, body, err))
                eng::log::info("Wrote the replay of " + scene_ + " to " + run->replayOutFile);
            else
                eng::log::error("--replay-out: " + err);
        }
        if (sink) sink(scene_, body);
    }

  private:
    // The replay of the level just won; empty when the scene is not a level of the assets folder.
    std::string build() {
        if (resized_) {
            eng::log::warn("replay of " + scene_ + " not made: the screen changed size during the level");
            return {};
        }
        Replay r;
        r.screenWidth = width_;
        r.screenHeight = height_;
        r.build = thisBuild();
        r.buildId = r.build.id();
        r.scene = scene_;
        std::string err;
        r.levelHash = levelHash(engine_.assetsDir(), scene_, err);
        if (r.levelHash.empty()) {
            eng::log::warn("replay of " + scene_ + " not made: " + err);
            return {};
        }
        r.seed = seed_;
        r.frames = frames_;
        r.frameTimes = input_.frameTimes();
        r.input = input_.events();
        nlohmann::json game = engine_.result().value("game", nlohmann::json::object());
        auto count = [&](const char* key) { return game.contains(key) && game[key].is_number_integer() ? game[key].get<int>() : 0; };
        r.claimed.stars = count("stars");
        r.claimed.arrowsLeft = count("KnifeOfLevel");
        r.claimed.balloonsLeft = count("BaloonOfLevel");
        r.claimed.bombsLeft = count("BombOfLevel");
        r.claimed.enemiesLeft = count("BadPeopleInScene");
        return serialize(r);
    }

    eng::Engine& engine_;
    bool recording_ = false, sent_ = false, resized_ = false;
    int width_ = 0, height_ = 0;
    std::string scene_;
    uint64_t seed_ = 0;
    double clock_ = 0;
    int64_t frames_ = 0;
    eng::InputRecording input_;
    std::vector<eng::InputEvent> queued_;
};

// After drawing: the frame's state is final.
const bool registered = [] {
    eng::Engine::registerSubsystemFactory(95, [](eng::Engine& e) { return std::make_unique<LevelRecorderSystem>(e); });
    return true;
}();

} // namespace

void setWinSink(WinSink sink) { *g_sink = std::move(sink); }
const WinSink& winSink() { return *g_sink; }

} // namespace replay

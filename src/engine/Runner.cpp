#include "Runner.h"
#include "base/Assets.h"

#include "DataLoader.h"
#include "Engine.h"
#include "Log.h"
#include "Platform.h"
#include "Random.h"
#include "Settings.h"
#include "io/Input.h"
#include "io/PrefsStore.h"
#include "io/ScriptedInput.h"

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>
#include <unistd.h>

namespace eng {

namespace {
std::optional<DisplayBackend>& backend() {
    static std::optional<DisplayBackend> b;
    return b;
}
volatile std::sig_atomic_t g_signals = 0;
// The first signal asks the frame loop to stop; a second one ends the process at once (a frame that
// never ends cannot honour the first).
void onSignal(int sig) {
    if (g_signals) _exit(128 + sig);
    g_signals = 1;
    platform::quit();
}
} // namespace

void setDisplayBackend(DisplayBackend b) { backend() = std::move(b); }
const DisplayBackend* displayBackend() { return backend() ? &*backend() : nullptr; }

void applyLogLevels(const RunOptions& o) {
    if (auto level = log::parseLevel(o.logLevel)) {
        log::setConsoleLevel(*level);
        log::setFileLevel(*level);
        return;
    }
    // A window keeps the terminal for warnings and errors (the file gets every line); scripts read a
    // headless run's console, so it prints everything.
    log::setConsoleLevel(o.headless ? log::Level::Info : log::Level::Warn);
    log::setFileLevel(log::Level::Info);
}

namespace {
PerEngine<const RunOptions*> g_runOptions;
} // namespace

const RunOptions* runOptions() { return Engine::current() ? g_runOptions.get() : nullptr; }

namespace {

// The step of the next frame: the run's frame times while they last, else the fixed step.
float scriptedStep(const Engine& e, const RunOptions& o, long long stepped) {
    if (stepped >= 0 && static_cast<size_t>(stepped) < o.frameTimes.size())
        return static_cast<float>(o.frameTimes[static_cast<size_t>(stepped)]);
    return e.options().fixedFrameTime;
}

int fail(const std::string& message) {
    log::error(message);
    return 2;
}

bool shouldStop(const Engine& e, const RunOptions& o) {
    if (platform::quitRequested()) return true;
    // With both limits given, whichever is reached first ends the run.
    if (o.frames && e.time.frameCount >= *o.frames) return true;
    // The small tolerance absorbs rounding in summed frame times: 9.9999999995 counts as having
    // reached 10, which saves an extra frame.
    if (o.seconds && e.time.unscaledTime >= *o.seconds - 1e-9) return true;
    return false;
}

} // namespace

namespace {
int run(int argc, char** argv);
std::string exceptionLine() {
    try {
        // Rethrows the exception being handled in order to sort it by type, so this may only be
        // called from inside a catch block; elsewhere it would terminate the process.
        throw;
    } catch (const DataError& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("unexpected error: ") + e.what();
    } catch (...) {
        return "unexpected error of an unknown kind";
    }
}
} // namespace

int runMain(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (...) {
        return fail(exceptionLine());
    }
}

namespace {

// Settings (the build's, the environment's, --settings), data folder, log file, random seed and
// preference store of the run's engine.
std::optional<int> setUpEngine(Engine& engine, const RunOptions& o) {
    try {
        Settings::get().loadFile(engine.assetsDir() + "/settings.json");
        if (o.environmentSettings) Settings::get().applyEnvironment();
        if (!o.settingsFile.empty()) Settings::get().mergeFile(o.settingsFile);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    if (!o.dataDir.empty()) platform::setDataDir(o.dataDir);
    Random::seed(o.seed ? *o.seed
                        : (o.headless ? 1u
                                      : static_cast<unsigned long long>(
                                            std::chrono::steady_clock::now().time_since_epoch().count())));
    if (!o.prefsInMemory) PrefsStore::global().open(platform::dataDir());
    g_runOptions = &o;
    return std::nullopt;
}

// The scene --scene names (a name, a build position or a file), else the build list's first.
std::string startScene(const Engine& engine, const RunOptions& o) {
    std::string start = o.scene;
    if (start.empty() && !engine.buildList().empty()) start = engine.buildList()[0].name;
    bool isIndex = !start.empty() && std::all_of(start.begin(), start.end(), ::isdigit);
    if (isIndex) {
        size_t idx = 0;
        auto [end, ec] = std::from_chars(start.data(), start.data() + start.size(), idx);
        if (ec != std::errc() || idx >= engine.buildList().size())
            throw DataError("--scene " + start + ": no scene at that position");
        start = engine.buildList()[idx].name;
    }
    if (start.empty())
        throw DataError(engine.assetsDir() + "/build.json: no scene to start: the build list is empty");
    return start;
}

// Frames until the run ends: window events, the input script, the step, pacing and presenting.
// `frameFeedTime` is the time each frame feeds the script (the recorder stamps events with it).
void frameLoop(Engine& engine, const RunOptions& o, std::optional<ScriptedInput>& script, bool displayOpen,
               double& frameFeedTime, std::optional<InputRecording>& recording) {
    const DisplayBackend* display = displayBackend();
    auto last = std::chrono::steady_clock::now();
    const auto runStart = last;
    long long stepped = 0;
    while (!shouldStop(engine, o)) {
        float dt = scriptedStep(engine, o, stepped);
        if (!o.headless) {
            auto now = std::chrono::steady_clock::now();
            // Within the steps a script may hold, so the recording replays as it was played.
            dt = std::clamp(std::chrono::duration<float>(now - last).count(),
                            static_cast<float>(ScriptedInput::kMinFrameTime * 100),
                            static_cast<float>(ScriptedInput::kMaxFrameTime));
            last = now;
        }
        frameFeedTime = engine.time.unscaledTime + dt;
        if (!o.headless) {
            if (displayOpen && display->pumpEvents && !display->pumpEvents(engine)) break;
        }
        if (script)
            if (auto err = script->feed(frameFeedTime)) throw DataError(o.inputFile + ": " + *err);
        engine.step(dt);
        ++stepped;
        if (recording) recording->addFrame(dt, engine.options().fixedFrameTime);
        // Paced to the wall clock, a reply takes the game time it would take in play.
        if (o.headless && o.realtime)
            std::this_thread::sleep_until(runStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                         std::chrono::duration<double>(engine.time.unscaledTime)));
        if (!o.headless) {
            if (displayOpen && display->present) display->present(engine);
            int fps = engine.time.targetFrameRate > 0 ? engine.time.targetFrameRate : 60;
            auto frameEnd = last + std::chrono::microseconds(1000000 / fps);
            std::this_thread::sleep_until(frameEnd);
        }
    }
}

// Loads the build list and the start scene, opens the display and plays to the end; the exit status.
// A display that does not open ends the run at once (`abandoned`: no recording, no RESULT).
int play(Engine& engine, const RunOptions& o, std::optional<ScriptedInput>& script,
         std::optional<InputRecording>& recording, bool& displayOpen, bool& abandoned) {
    const DisplayBackend* display = displayBackend();
    // Every event queued before a frame's step is stamped with the time that frame feeds the script,
    // so the replay queues it before the same frame.
    double frameFeedTime = 0;
    try {
        engine.loadBuildList(engine.assetsDir() + "/build.json");
        if (display && display->open) {
            std::string err;
            displayOpen = display->open(engine, o, err);
            if (!displayOpen) {
                abandoned = true;
                return fail("display: " + err);
            }
        }
        engine.loadSceneNow(startScene(engine, o));
        if (recording) Input::setRecorder([&](const InputEvent& e) { recording->add(frameFeedTime, e); });
        frameLoop(engine, o, script, displayOpen, frameFeedTime, recording);
        if (!o.screenshot.empty()) {
            if (!displayOpen || !display->capture || !display->capture(engine, o.screenshot))
                log::warn("screenshot: could not save " + o.screenshot);
        }
    } catch (...) {
        if (recording) Input::setRecorder(nullptr); // the recorder refers to this frame's stack
        return fail(exceptionLine());
    }
    return 0;
}

// Writes the --record file; a failure turns a clean run's status into 1.
int saveRecording(InputRecording& recording, const RunOptions& o, int status) {
    Input::setRecorder(nullptr);
    std::string err;
    if (recording.save(o.recordFile, err))
        log::info("Recorded the input to " + o.recordFile + " (seed " + std::to_string(Random::currentSeed()) + ")");
    else if (status == 0) {
        log::error("--record: " + err);
        status = 1;
    }
    return status;
}

int run(int argc, char** argv) {
    RunOptions o;
    if (auto status = parseCommandLine(argc, argv, o)) return *status;
    if (!o.command.empty()) o.headless = true;
    applyLogLevels(o);
    if (!o.headless && !platform::hasDisplay()) {
        log::info("No display: running headless");
        o.headless = true;
    }
    platform::setHeadless(o.headless);
    applyLogLevels(o);
    if (o.headless && o.command.empty() && !o.seconds && !o.frames) o.seconds = 10.0; // a headless run always ends by itself

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    // The run's engine: a command's own engines start from its settings and data folder.
    EngineOptions eo;
    eo.headless = o.headless;
    Engine engine(eo);
    if (auto failed = setUpEngine(engine, o)) return *failed;
    log::setFile(o.logFile.empty() ? platform::defaultLogFile() : o.logFile);
    if (!o.command.empty()) {
        int status = (*findCommand(o.command))(o);
        PrefsStore::global().close();
        return status;
    }

    std::optional<ScriptedInput> script;
    if (!o.inputFile.empty()) {
        try {
            script = ScriptedInput::fromFile(o.inputFile);
        } catch (const DataError& e) {
            return fail(e.what());
        }
        if (!script->frameTimes().empty()) o.frameTimes = script->frameTimes();
    }
    std::optional<InputRecording> recording;
    if (!o.recordFile.empty()) recording.emplace();

    if (o.headless) Screen::setSize(o.screenWidth, o.screenHeight);
    bool displayOpen = false, abandoned = false;
    int status = play(engine, o, script, recording, displayOpen, abandoned);
    if (abandoned) return status;
    if (recording) status = saveRecording(*recording, o, status);
    if (o.headless && status == 0)
        std::cout << "RESULT " << engine.result().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                  << std::endl;
    const DisplayBackend* display = displayBackend();
    if (displayOpen && display->close) display->close(engine);
    PrefsStore::global().close();
    return status;
}
} // namespace

HeadlessRun::HeadlessRun(RunOptions o) : o_(std::move(o)) {
    o_.headless = true;
    if (!o_.seconds && !o_.frames) o_.seconds = 10.0;
    if (o_.input) script_ = ScriptedInput::fromJson(*o_.input, "input");
    else if (!o_.inputFile.empty()) script_ = ScriptedInput::fromFile(o_.inputFile);
    if (script_ && !script_->frameTimes().empty()) o_.frameTimes = script_->frameTimes();
    EngineOptions eo;
    eo.headless = true;
    eo.assetsDir = o_.assetsDir;
    eo.prefsInMemory = o_.prefsInMemory;
    if (!o_.assetsDir.empty() || o_.prefsInMemory) {
        // A run of its own: nothing taken over from an engine running on this thread.
        eo.settings = nlohmann::json::object();
        eo.dataDir = o_.dataDir;
    }
    engine_ = std::make_unique<Engine>(eo);
    EngineScope scope(*engine_);
    if (auto failed = setUpEngine(*engine_, o_)) throw DataError("the run's settings do not load");
    Screen::setSize(o_.screenWidth, o_.screenHeight);
    engine_->loadBuildList(engine_->assetsDir() + "/build.json");
    engine_->loadSceneNow(startScene(*engine_, o_));
}

HeadlessRun::~HeadlessRun() {
    if (!engine_) return;
    EngineScope scope(*engine_);
    PrefsStore::global().close();
    engine_.reset();
}

bool HeadlessRun::done() const { return shouldStop(*engine_, o_); }

void HeadlessRun::step() {
    EngineScope scope(*engine_);
    const float dt = scriptedStep(*engine_, o_, stepped_++);
    if (script_)
        if (auto err = script_->feed(engine_->time.unscaledTime + dt)) throw DataError(o_.inputFile + ": " + *err);
    engine_->step(dt);
}

nlohmann::json HeadlessRun::result() const { return engine_->result(); }

} // namespace eng

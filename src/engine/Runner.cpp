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

int fail(const std::string& message) {
    log::error(message);
    return 2;
}

bool shouldStop(const Engine& e, const RunOptions& o) {
    if (platform::quitRequested()) return true;
    if (o.frames && e.time.frameCount >= *o.frames) return true;
    if (o.seconds && e.time.unscaledTime >= *o.seconds - 1e-9) return true;
    return false;
}

} // namespace

namespace {
int run(int argc, char** argv);
std::string exceptionLine() {
    try {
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

    try {
        Settings::get().loadFile(quiver::assetPath("settings.json"));
        Settings::get().applyEnvironment();
        if (!o.settingsFile.empty()) Settings::get().mergeFile(o.settingsFile);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    if (!o.dataDir.empty()) platform::setDataDir(o.dataDir);
    log::setFile(o.logFile.empty() ? platform::defaultLogFile() : o.logFile);
    Random::seed(o.seed ? *o.seed
                        : (o.headless ? 1u
                                      : static_cast<unsigned long long>(
                                            std::chrono::steady_clock::now().time_since_epoch().count())));
    PrefsStore::global().open(platform::dataDir());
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
    }

    std::optional<InputRecording> recording;
    if (!o.recordFile.empty()) recording.emplace();

    EngineOptions eo;
    eo.headless = o.headless;
    Engine engine(eo);
    if (o.headless) Screen::setSize(1280, 720);
    const DisplayBackend* display = displayBackend();
    bool displayOpen = false;
    int status = 0;
    // Every event queued before a frame's step is stamped with the time that frame feeds the script,
    // so the replay queues it before the same frame.
    double frameFeedTime = 0;
    try {
        engine.loadBuildList(engine.assetsDir() + "/build.json");
        if (display && display->open) {
            std::string err;
            displayOpen = display->open(engine, o, err);
            if (!displayOpen) return fail("display: " + err);
        }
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
        engine.loadSceneNow(start);

        if (recording) Input::setRecorder([&](const InputEvent& e) { recording->add(frameFeedTime, e); });
        auto last = std::chrono::steady_clock::now();
        const auto runStart = last;
        while (!shouldStop(engine, o)) {
            float dt = engine.options().fixedFrameTime;
            if (!o.headless) {
                auto now = std::chrono::steady_clock::now();
                dt = std::chrono::duration<float>(now - last).count();
                last = now;
            }
            frameFeedTime = engine.time.unscaledTime + dt;
            if (!o.headless) {
                if (displayOpen && display->pumpEvents && !display->pumpEvents(engine)) break;
            }
            if (script)
                if (auto err = script->feed(frameFeedTime))
                    throw DataError(o.inputFile + ": " + *err);
            engine.step(dt);
            // Paced to the wall clock, a reply takes the game time it would take in play.
            if (o.headless && o.realtime)
                std::this_thread::sleep_until(
                    runStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(engine.time.unscaledTime)));
            if (!o.headless) {
                if (displayOpen && display->present) display->present(engine);
                int fps = engine.time.targetFrameRate > 0 ? engine.time.targetFrameRate : 60;
                auto frameEnd = last + std::chrono::microseconds(1000000 / fps);
                std::this_thread::sleep_until(frameEnd);
            }
        }
        if (!o.screenshot.empty()) {
            if (!displayOpen || !display->capture || !display->capture(engine, o.screenshot))
                log::warn("screenshot: could not save " + o.screenshot);
        }
    } catch (...) {
        status = fail(exceptionLine());
    }
    if (recording) {
        Input::setRecorder(nullptr);
        std::string err;
        if (recording->save(o.recordFile, err))
            log::info("Recorded the input to " + o.recordFile + " (seed " + std::to_string(Random::currentSeed()) +
                      ")");
        else if (status == 0) {
            log::error("--record: " + err);
            status = 1;
        }
    }
    if (o.headless && status == 0) std::cout << "RESULT "
                                           << engine.result().dump(-1, ' ', false,
                                                                   nlohmann::json::error_handler_t::replace)
                                           << std::endl;
    if (displayOpen && display->close) display->close(engine);
    PrefsStore::global().close();
    return status;
}
} // namespace

} // namespace eng

// A level as the player runs it, level 3 and its solution:
// - BM_Level3Solution: headless play without drawing, simulated frames per second (load included);
// - BM_Level3Frame / BM_Level3FrameWonPanel: one frame (step and software drawing at 1280x720, the
//   HUD included) while the level waits for its shot, and once the won panel shows;
// - BM_HeadlessStartToFirstFrame: `quiver --headless` started on the level for one frame, the whole
//   process; peak_rss_mb is the most memory a headless run of the solution held.
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/io/Input.h"
#include "engine/io/PrefsStore.h"
#include "engine/io/ScriptedInput.h"
#include "engine/render/Graphics.h"
#include "engine/render/RenderSystem.h"

#include <benchmark/benchmark.h>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace eng;

namespace {

std::string dataDir() {
    std::string data = (std::filesystem::temp_directory_path() / "quiver-bench-data").string();
    std::filesystem::create_directories(data);
    return data;
}

// Quiet, and every engine's store in the bench's own data folder (opened there on first use).
EngineOptions quietData() {
    log::setStdout(false);
    EngineOptions o;
    o.dataDir = dataDir();
    return o;
}

// Plays the solution from the start for `frames` frames.
void play(Engine& engine, ScriptedInput& script, int frames) {
    for (int i = 0; i < frames; ++i) {
        (void)script.feed(engine.time.unscaledTime + engine.options().fixedFrameTime);
        engine.step(engine.options().fixedFrameTime);
    }
}

// Processor time of this thread (what the rates below divide by: other programs do not count).
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// frames_per_s counts the whole run, the load included; play_frames_per_s the frames alone.
void BM_Level3Solution(benchmark::State& state) {
    const EngineOptions options = quietData();
    long long frames = 0;
    double playing = 0;
    for (auto _ : state) {
        Engine engine(options);
        engine.loadBuildList(engine.assetsDir() + "/build.json");
        ScriptedInput script = ScriptedInput::fromFile(engine.assetsDir() + "/solutions/Level3.json");
        engine.loadSceneNow("Level3");
        const int n = 12 * 60;
        double t0 = threadSeconds();
        play(engine, script, n);
        playing += threadSeconds() - t0;
        frames += n;
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["play_frames_per_s"] = playing > 0 ? static_cast<double>(frames) / playing : 0;
    log::setStdout(true);
}
BENCHMARK(BM_Level3Solution)->Unit(benchmark::kMillisecond);

// Frames of the level drawn by the software renderer after `seconds` of the solution.
void drawnFrames(benchmark::State& state, double seconds, bool wonPanel) {
    Engine engine(quietData());
    Screen::setSize(1280, 720);
    engine.loadBuildList(engine.assetsDir() + "/build.json");
    ScriptedInput script = ScriptedInput::fromFile(engine.assetsDir() + "/solutions/Level3.json");
    engine.loadSceneNow("Level3");
    play(engine, script, static_cast<int>(seconds * 60));
    if (engine.result()["game"].value("wonPanel", false) != wonPanel)
        state.SkipWithError(wonPanel ? "the won panel is not showing" : "the won panel shows too early");
    auto* rs = engine.subsystem<RenderSystem>();
    rs->drawFrame(); // opens the offscreen target and uploads the textures
    for (auto _ : state) {
        engine.step(engine.options().fixedFrameTime);
        benchmark::DoNotOptimize(rs->drawFrame());
    }
    state.counters["renderers"] = rs->lastDrawCount();
    Resources::clearCache();
    log::setStdout(true);
}

void BM_Level3Frame(benchmark::State& state) { drawnFrames(state, 0.5, false); }
void BM_Level3FrameWonPanel(benchmark::State& state) { drawnFrames(state, 12, true); }
BENCHMARK(BM_Level3Frame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Level3FrameWonPanel)->Unit(benchmark::kMillisecond);

struct ChildRun {
    long peakKb = -1; // peak resident memory; -1 when the run failed
    double cpuSeconds = 0;
};

// Runs the executable to its end.
ChildRun runQuiver(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::string exe = QUIVER_EXE;
    argv.push_back(exe.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&io, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, exe.c_str(), &io, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&io);
    ChildRun out;
    if (rc != 0) return out;
    // The child's own peak, read from /proc while it runs: the rusage peak of a spawned child also
    // counts this (much larger) process, whose memory the child shares until it executes.
    std::string status = "/proc/" + std::to_string(pid) + "/status";
    long peak = -1;
    int wstatus = 0;
    rusage usage{};
    for (;;) {
        pid_t done = wait4(pid, &wstatus, WNOHANG, &usage);
        if (done == pid) break;
        if (done < 0) return out;
        std::ifstream f(status);
        for (std::string line; std::getline(f, line);)
            if (line.rfind("VmHWM:", 0) == 0) peak = std::max(peak, std::stol(line.substr(6)));
        usleep(500);
    }
    if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0) return out;
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    out.peakKb = peak;
    out.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return out;
}

void BM_HeadlessStartToFirstFrame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::vector<std::string> common = {"--headless", "--scene", "Level3", "--data-dir", dataDir()};
    double cpu = 0;
    for (auto _ : state) {
        std::vector<std::string> a = common;
        a.insert(a.end(), {"--frames", "1"});
        ChildRun r = runQuiver(a);
        if (r.peakKb < 0) state.SkipWithError("quiver --headless failed");
        cpu += r.cpuSeconds;
    }
    // Wall time waits for a core on a loaded machine; the process' own processor time does not.
    state.counters["cpu_ms"] = cpu / static_cast<double>(state.iterations()) * 1e3;
    std::vector<std::string> a = common;
    a.insert(a.end(), {"--input", std::string(QUIVER_SOURCE_DIR) + "/assets/solutions/Level3.json",
                       "--seconds", "12"});
    long rss = runQuiver(a).peakKb;
    if (rss < 0) state.SkipWithError("the headless run of the solution failed");
    state.counters["peak_rss_mb"] = static_cast<double>(rss) / 1024.0;
}
BENCHMARK(BM_HeadlessStartToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

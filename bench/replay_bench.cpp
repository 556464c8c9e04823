// Replay costs: reading a won level's replay, hashing its level data, and verifying it (a fresh
// engine that loads the level and plays the win), for a one-shot and a two-shot level.
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Runner.h"
#include "replay/LevelRecorder.h"
#include "replay/Replay.h"

#include <benchmark/benchmark.h>

namespace {

// Plays a level's shipped solution headlessly to get a replay body, which the parse and verify
// benchmarks then read on each iteration. That recording happens before the timed loops, so its
// cost stays out of the results. The hash benchmark needs no recording, only the assets folder.
std::string assets() { return std::string(QUIVER_SOURCE_DIR) + "/assets"; }

// The replay the game makes of the level's shipped winning input.
std::string wonReplay(const std::string& level) {
    eng::log::setThreadQuiet(true);
    eng::RunOptions o;
    o.scene = level;
    o.inputFile = assets() + "/solutions/" + level + ".json";
    o.seconds = 40;
    o.prefsInMemory = true;
    std::string body;
    // The win sink set below writes to body by reference; body is declared before the run and so
    // outlives it.
    eng::HeadlessRun run(o);
    {
        eng::EngineScope scope(run.engine());
        replay::setWinSink([&](const std::string&, const std::string& b) { body = b; });
    }
    // Ends at the first non-empty body or when the run is done; with no win, the caller gets an
    // empty string.
    while (!run.done() && body.empty())
        run.step();
    eng::log::setThreadQuiet(false);
    return body;
}

void BM_Parse(benchmark::State& state) {
    const std::string body = wonReplay("Level4");
    std::string error;
    for (auto _ : state)
        benchmark::DoNotOptimize(replay::parse(body, error));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_Parse);

void BM_LevelHash(benchmark::State& state) {
    std::string error;
    for (auto _ : state)
        benchmark::DoNotOptimize(replay::levelHash(assets(), "Level4", error));
}
BENCHMARK(BM_LevelHash)->Unit(benchmark::kMillisecond);

void BM_Verify(benchmark::State& state, const char* level) {
    const std::string body = wonReplay(level);
    // The one build offered is the same one that recorded the body.
    const std::vector<replay::BuildAssets> builds{{replay::thisBuild().id(), assets()}};
    int64_t frames = 0;
    for (auto _ : state) {
        replay::Verdict v = replay::verify(body, builds, {});
        if (v.kind != replay::Verdict::Verified) state.SkipWithError(("not verified: " + v.reason).c_str());
    }
    std::string error;
    // Parsed again outside the timed loop just for the frame count, which stays 0 if parsing
    // fails.
    if (auto r = replay::parse(body, error)) frames = r->frames;
    state.counters["frames"] = static_cast<double>(frames);
    // kIsRate divides by the measured time: 50 iterations in 2 seconds show as 25.
    state.counters["replays/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_Verify, Level1, "Level1")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Verify, Level4, "Level4")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Verify, Level24, "Level24")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

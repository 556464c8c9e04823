// Level objects at play: 3 ropes of 40 links, 10 free balloons and 30 crates. Frame cost without
// drawing, and the rope break check on its own (it runs once every 0.5 s of game time).
#include "engine/Data.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "objects/Chain.h"

#include <benchmark/benchmark.h>
#include <fstream>
#include <nlohmann/json.hpp>

using namespace eng;

namespace {
// Each benchmark constructs a Level, which writes the generated scene to a file in /tmp, loads it
// and runs it until it has settled. The timed loops then step that engine, reload the same file to
// catch the unsettled phase, or call the ropes' break check directly without stepping.
nlohmann::json sceneDoc() {
    nlohmann::json objects = nlohmann::json::array();
    objects.push_back({{"name", "Floor"},
                       {"position", {0, -13}},
                       {"components", {{{"type", "BoxCollider2D"}, {"size", {60, 4}}}}}});
    for (int r = 0; r < 3; ++r) {
        // The ropes hang at y = 12, 8 and 4. The hook names carry the rope's number because each
        // Chain refers to its two ends by name.
        float y = 12.0f - 4.0f * r;
        std::string a = "HookA" + std::to_string(r), b = "HookB" + std::to_string(r);
        objects.push_back({{"name", a}, {"position", {-10, y}}});
        objects.push_back({{"name", b}, {"position", {10.5, y}}});
        objects.push_back(
            {{"name", "Rope" + std::to_string(r)},
             {"components", {{{"type", "Chain"}, {"A", a}, {"B", b}, {"prefabsList", {"RopeLink"}}}}}});
    }
    for (int i = 0; i < 10; ++i)
        objects.push_back(
            {{"template", "FreeBaloon"}, {"name", "Baloon"}, {"position", {-12 + 2.5 * i, -6}}});
    // x runs from -20 to 17.7, within the floor's 60 units. i / 15 is integer division, so crates
    // 0 to 14 start at y = -10.5 and crates 15 to 29 at -9.4.
    for (int i = 0; i < 30; ++i)
        objects.push_back({{"template", "Crate"},
                           {"name", "Crate"},
                           {"position", {-20 + 1.3 * (i % 30), -10.5 + 1.1 * (i / 15)}}});
    return {{"name", "ObjectsBench"}, {"objects", objects}};
}

struct Level {
    Engine engine;
    Level() {
        log::setStdout(false);
        std::string file = "/tmp/quiver-objects-bench-scene.json";
        { std::ofstream(file) << sceneDoc().dump(); }
        engine.loadSceneNow(file);
        engine.runFrames(120); // settled: crates and ropes at rest
    }
};

void BM_ObjectsLevelFrame(benchmark::State& state) {
    Level level;
    int links = 0;
    // Counted once before timing, so the counter gives the links present after settling.
    for (auto* c : level.engine.findObjectsOfType<Chain>())
        links += c->linksCount();
    for (auto _ : state)
        level.engine.step(1.0f / 60.0f);
    state.counters["links"] = links;
}
BENCHMARK(BM_ObjectsLevelFrame)->Unit(benchmark::kMillisecond);

// The first two seconds after the level loads: ropes swinging, crates settling, balloons rising.
void BM_ObjectsLevelFrameWhileSettling(benchmark::State& state) {
    Level level;
    std::string file = "/tmp/quiver-objects-bench-scene.json";
    int frame = 0;
    for (auto _ : state) {
        // True on the very first pass too, which discards the settled state left by Level's
        // constructor. After that the scene reloads every 120 steps of 1/60 s, with the load kept
        // out of the timing.
        if (frame++ % 120 == 0) {
            state.PauseTiming();
            level.engine.loadSceneNow(file);
            state.ResumeTiming();
        }
        level.engine.step(1.0f / 60.0f);
    }
}
BENCHMARK(BM_ObjectsLevelFrameWhileSettling)->Unit(benchmark::kMillisecond);

void BM_BreakCheckThreeRopes(benchmark::State& state) {
    Level level;
    // The pointers are fetched once, outside the timing, and no frame runs while they are in use.
    // One iteration checks all the ropes, so the reported time is their sum.
    auto ropes = level.engine.findObjectsOfType<Chain>();
    for (auto _ : state)
        for (auto* c : ropes)
            benchmark::DoNotOptimize(c->breakCheck());
}
BENCHMARK(BM_BreakCheckThreeRopes)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();

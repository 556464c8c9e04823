// Engine core costs: one frame of 2,000 objects with one frame-step component each, a find by type,
// and building that scene from JSON.
#include "engine/DataLoader.h"
#include "engine/Engine.h"

#include <benchmark/benchmark.h>
#include <fstream>
#include <nlohmann/json.hpp>

using namespace eng;

namespace {
// Three benchmarks share one generated scene document. BM_Frame2000 and BM_FindByType2000 write it
// to the same file in /tmp, load it through the engine and then time only frames or lookups, while
// BM_BuildSceneFromJson2000 parses the text in memory and calls the loader directly. Ticker gives
// each frame some per-object work, and Rare gives the lookup a single target.
struct Ticker : Component {
    float phase = 0;
    float speed = 1;
    void update() override { phase += speed * Time::deltaTime(); }
    static void describe(Describe<Ticker>& d) {
        d.field("phase", &Ticker::phase).field("speed", &Ticker::speed);
    }
};
struct Rare : Component {};
} // namespace
QUIVER_COMPONENT(Ticker)
QUIVER_COMPONENT(Rare)

namespace {
// Integer division drops a remainder: 2000 gives 40 groups with 2000 children in total, while 120
// would give 2 groups and 100 children. The group roots and the final Last object come on top of
// n.
nlohmann::json sceneDoc(int n) {
    nlohmann::json objects = nlohmann::json::array();
    // 40 groups of 50 children: a realistic mix of roots and nesting.
    for (int g = 0; g < n / 50; ++g) {
        nlohmann::json group = {{"name", "Group" + std::to_string(g)}, {"children", nlohmann::json::array()}};
        for (int i = 0; i < 50; ++i)
            group["children"].push_back({{"name", "Obj" + std::to_string(i)},
                                         {"position", {i * 0.5, g * 0.5}},
                                         {"components", {{{"type", "Ticker"}, {"speed", 1.0 + i}}}}});
        objects.push_back(group);
    }
    objects.push_back({{"name", "Last"}, {"components", {{{"type", "Rare"}}}}});
    return {{"name", "Bench"}, {"objects", objects}};
}

void BM_Frame2000(benchmark::State& state) {
    Engine engine;
    auto doc = sceneDoc(2000);
    engine.setBuildList({});
    auto scene = Loader::buildScene(doc, "bench", "Bench", 0);
    (void)scene;
    // Load through the normal path so hooks run.
    std::string file = "/tmp/quiver-bench-scene.json";
    { std::ofstream(file) << doc.dump(); }
    // The temporary stream closes at the end of its own statement, so the file is complete before
    // it is read here.
    engine.loadSceneNow(file);
    engine.runFrames(2);
    for (auto _ : state)
        engine.step(1.0f / 60.0f);
    state.counters["objects"] = 2001;
}
BENCHMARK(BM_Frame2000)->Unit(benchmark::kMillisecond);

void BM_FindByType2000(benchmark::State& state) {
    Engine engine;
    std::string file = "/tmp/quiver-bench-scene.json";
    { std::ofstream(file) << sceneDoc(2000).dump(); }
    engine.loadSceneNow(file);
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.findObjectOfType<Rare>());
}
BENCHMARK(BM_FindByType2000)->Unit(benchmark::kMicrosecond);

void BM_BuildSceneFromJson2000(benchmark::State& state) {
    Engine engine;
    std::string text = sceneDoc(2000).dump();
    // Parsing, building and destroying both doc and scene all fall inside the timed pass; only the
    // serialisation to text stays outside.
    for (auto _ : state) {
        auto doc = nlohmann::json::parse(text);
        auto scene = Loader::buildScene(doc, "bench", "Bench", 0);
        benchmark::DoNotOptimize(scene.get());
    }
}
BENCHMARK(BM_BuildSceneFromJson2000)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();

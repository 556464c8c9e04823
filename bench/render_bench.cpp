// Drawing cost: one software-rendered 1280x720 frame of the physics benchmark's container scene
// (300 boxes and circles in a 10-unit-wide container) drawn with sprites over the tiled background.
// Target: at most 4 ms a frame.
#include "engine/Data.h"
#include "engine/Engine.h"
#include "engine/io/Input.h"
#include "engine/render/Graphics.h"
#include "engine/render/RenderSystem.h"

#include <benchmark/benchmark.h>
#include <fstream>
#include <nlohmann/json.hpp>
#include <unistd.h>

using namespace eng;

namespace {

constexpr int kBodies = 300;
constexpr int kColumns = 15;

// The container scene with a sprite on every piece; background optional.
std::string sceneFile(bool background) {
    using nlohmann::json;
    json objects = json::array();
    objects.push_back(
        {{"name", "Main Camera"}, {"position", {0, 5}}, {"components", {{{"type", "Camera"}}}}});
    if (background)
        objects.push_back({{"name", "Background"},
                           {"position", {0, 5}},
                           {"components",
                            {{{"type", "SpriteRenderer"},
                              {"sprite", "bg_ingame"},
                              {"drawMode", "Tiled"},
                              {"size", {62, 30}},
                              {"sortingOrder", -10}}}}});
    struct Wall {
        float x, y, w, h;
    };
    for (Wall w : {Wall{0, -0.5f, 12, 1}, Wall{-5.5f, 8, 1, 18}, Wall{5.5f, 8, 1, 18}})
        objects.push_back({{"name", "Wall"},
                           {"position", {w.x, w.y}},
                           {"components",
                            {{{"type", "BoxCollider2D"}, {"size", {w.w, w.h}}},
                             {{"type", "SpriteRenderer"},
                              {"sprite", "Level/platform"},
                              {"drawMode", "Tiled"},
                              {"size", {w.w, w.h}}}}}});
    for (int i = 0; i < kBodies; ++i) {
        int col = i % kColumns, row = i / kColumns;
        bool circle = i % 2 == 1;
        json shape = circle ? json{{"type", "CircleCollider2D"}, {"radius", 0.5}}
                            : json{{"type", "BoxCollider2D"}, {"size", {1, 1}}};
        // Sprites are one unit: the pieces are half-unit boxes and quarter-radius circles.
        objects.push_back(
            {{"name", (circle ? "Ball" : "Crate") + std::to_string(i)},
             {"position", {-4.2f + col * 0.6f + (row % 2) * 0.15f, 1.0f + row * 0.6f}},
             {"scale", {0.5, 0.5}},
             {"components",
              {{{"type", "Rigidbody2D"}, {"mass", 1}},
               shape,
               {{"type", "SpriteRenderer"}, {"sprite", circle ? "Level/ball" : "Level/crate"}}}}});
    }
    std::string file = "/tmp/quiver-render-bench-" + std::to_string(::getpid()) + ".json";
    std::ofstream(file) << nlohmann::json{{"name", "RenderBench"}, {"objects", objects}}.dump();
    return file;
}

// settle: seconds of physics before measuring (0: the upright start; 3: the settled, turned pile).
void drawFrames(benchmark::State& state, double settle, bool background) {
    Engine e;
    Screen::setSize(1280, 720);
    std::string file = sceneFile(background);
    e.loadSceneNow(file);
    std::remove(file.c_str());
    e.runSeconds(settle);
    auto* rs = e.subsystem<RenderSystem>();
    rs->drawFrame(); // opens the offscreen target and uploads the textures
    for (auto _ : state)
        benchmark::DoNotOptimize(rs->drawFrame());
    state.counters["renderers"] = rs->lastDrawCount();
    Resources::clearCache();
}

void BM_ContainerSettled(benchmark::State& state) { drawFrames(state, 3, true); }
void BM_ContainerStart(benchmark::State& state) { drawFrames(state, 0, true); }
void BM_ContainerSettledNoBackground(benchmark::State& state) { drawFrames(state, 3, false); }

} // namespace

BENCHMARK(BM_ContainerSettled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContainerStart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContainerSettledNoBackground)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

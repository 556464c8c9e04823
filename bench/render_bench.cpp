// Drawing cost with SDL's software renderer at 1280x720:
// - BM_LevelFrame/N: the frames of level N played by its solution (the HUD, the shot, the hits and
//   the won panel), each drawn as the game draws it, beside the floor measured in the same run: one
//   opaque pre-scaled full-window blit. Target: a drawn frame at most 3x the floor (`ratio`).
// - BM_Container*: the physics benchmark's container scene (300 boxes and circles in a 10-unit-wide
//   container) drawn with sprites over the tiled background. Target: at most 4 ms a frame.
#include "engine/Data.h"
#include "engine/Engine.h"
#include "engine/io/Input.h"
#include "engine/render/Graphics.h"
#include "engine/io/PrefsStore.h"
#include "engine/io/ScriptedInput.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/render/RenderSystem.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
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

double secondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The floor: a full-window opaque picture already at the window's size, copied without blending.
double floorSeconds(SDL_Renderer* r, int frames) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, 0xff3060a0u);
    SDL_Texture* t = SDL_CreateTextureFromSurface(r, s);
    SDL_FreeSurface(s);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
    SDL_RenderCopy(r, t, nullptr, nullptr);
    SDL_RenderFlush(r);
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        SDL_RenderCopy(r, t, nullptr, nullptr);
        SDL_RenderFlush(r);
    }
    double out = secondsSince(t0) / frames;
    SDL_DestroyTexture(t);
    return out;
}

// Ten seconds of the level under its solution: every frame stepped, and drawn on the clock.
void BM_LevelFrame(benchmark::State& state) {
    std::string data = (std::filesystem::temp_directory_path() / "quiver-bench-data").string();
    std::filesystem::create_directories(data);
    EngineOptions options; // every engine's store in the bench's folder, opened there on first use
    options.dataDir = data;
    log::setStdout(false);
    std::string level = "Level" + std::to_string(state.range(0));
    double drawn = 0, floor = 0;
    long long frames = 0, fromLayer = 0, rebuilt = 0, live = 0, restored = 0;
    double rebuildSeconds = 0;
    int renderers = 0;
    for (auto _ : state) {
        Engine engine(options);
        Screen::setSize(1280, 720);
        engine.loadBuildList(engine.assetsDir() + "/build.json");
        ScriptedInput script = ScriptedInput::fromFile(engine.assetsDir() + "/solutions/" + level + ".json");
        engine.loadSceneNow(level);
        auto* rs = engine.subsystem<RenderSystem>();
        rs->drawFrame(); // opens the offscreen target
        double run = 0;
        for (int i = 0; i < 600; ++i) {
            (void)script.feed(engine.time.unscaledTime + engine.options().fixedFrameTime);
            engine.step(engine.options().fixedFrameTime);
            auto t0 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(rs->drawFrame());
            double took = secondsSince(t0);
            run += took;
            const auto& fc = rs->frameCacheStats();
            if (fc.rebuilt) rebuildSeconds += took;
            restored += fc.restored;
            fromLayer += fc.fromLayer;
            rebuilt += fc.rebuilt;
            live += fc.live;
            renderers = std::max(renderers, rs->lastDrawCount());
            ++frames;
        }
        drawn += run;
        floor += floorSeconds(gfx::renderer(), 300);
        state.SetIterationTime(run / 600);
    }
    double frameMs = drawn / static_cast<double>(frames) * 1e3;
    double floorMs = floor / static_cast<double>(state.iterations()) * 1e3;
    state.counters["frame_ms"] = frameMs;
    state.counters["floor_ms"] = floorMs;
    state.counters["ratio"] = floorMs > 0 ? frameMs / floorMs : 0;
    state.counters["renderers"] = renderers;
    // How the frame cache served the frames: from its layer, with a new layer, commands drawn live.
    state.counters["layer_frames"] = static_cast<double>(fromLayer) / static_cast<double>(frames);
    state.counters["layers_made"] = static_cast<double>(rebuilt);
    state.counters["live_per_frame"] = static_cast<double>(live) / static_cast<double>(frames);
    // The share of the frame time spent in frames that made a layer, and the window areas copied
    // back from the layer per frame.
    state.counters["layer_share"] = drawn > 0 ? rebuildSeconds / drawn : 0;
    state.counters["restored"] = static_cast<double>(restored) / static_cast<double>(frames) / (1280.0 * 720.0);
    std::printf("%s: drawn frame %.3f ms, floor %.3f ms, %.2fx the floor\n", level.c_str(), frameMs, floorMs,
                floorMs > 0 ? frameMs / floorMs : 0.0);
    Resources::clearCache();
    log::setStdout(true);
}

} // namespace

BENCHMARK(BM_LevelFrame)->DenseRange(1, 24)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContainerSettled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContainerStart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContainerSettledNoBackground)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

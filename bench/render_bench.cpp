// Drawing cost: one software-rendered 1280x720 frame of a container scene of 300 boxes and circles
// over the tiled background (target: at most 4 ms a frame).
#include "engine/Data.h"
#include "engine/Engine.h"
#include "engine/Random.h"
#include "engine/io/Input.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/SpriteRenderer.h"

#include <benchmark/benchmark.h>

using namespace eng;

namespace {

// A container 24 units wide: floor and walls, 300 crates and balls piled inside in rows.
// tilt: the largest rotation of a body in degrees (0: all upright).
void buildContainer(Engine& e, int bodies, float tilt, bool background) {
    e.createObject("Main Camera")->addComponent<Camera>();
    if (background) {
        auto* bg = e.createObject("Background")->addComponent<SpriteRenderer>();
        bg->setSprite(Resources::load<Sprite>("bg_ingame"));
        bg->setDrawMode(SpriteDrawMode::Tiled);
        bg->setSize({62, 30});
        bg->setSortingOrder(-10);
    }
    auto platform = Resources::load<Sprite>("Level/platform");
    auto wall = [&](Vec2 pos, Vec2 size) {
        auto* r = e.createObject("Wall")->addComponent<SpriteRenderer>();
        r->transform().setPosition(pos);
        r->setSprite(platform);
        r->setDrawMode(SpriteDrawMode::Tiled);
        r->setSize(size);
    };
    wall({0, -12}, {26, 1});
    wall({-12.5f, -2}, {1, 20});
    wall({12.5f, -2}, {1, 20});
    auto crate = Resources::load<Sprite>("Level/crate");
    auto ball = Resources::load<Sprite>("Level/ball");
    Random::seed(5);
    GameObject* holder = e.createObject("Bodies");
    for (int i = 0; i < bodies; ++i) {
        int row = i / 30, col = i % 30;
        GameObject* o = e.createObject(i % 2 ? "Ball" : "Crate", holder);
        o->transform().setPosition({-11.2f + col * 0.77f, -11.0f + row * 0.8f});
        o->transform().setRotation(Random::range(-tilt, tilt));
        o->transform().setLocalScale({0.7f, 0.7f});
        o->addComponent<SpriteRenderer>()->setSprite(i % 2 ? ball : crate);
    }
}

void runFrames(benchmark::State& state, float tilt, bool background) {
    Engine e;
    Screen::setSize(1280, 720);
    buildContainer(e, static_cast<int>(state.range(0)), tilt, background);
    auto* rs = e.subsystem<RenderSystem>();
    rs->drawFrame(); // opens the offscreen target and uploads the textures
    for (auto _ : state)
        benchmark::DoNotOptimize(rs->drawFrame());
    state.counters["renderers"] = rs->lastDrawCount();
    Resources::clearCache();
}

void BM_ContainerFrame(benchmark::State& state) { runFrames(state, 180, true); }
void BM_ContainerFrameUpright(benchmark::State& state) { runFrames(state, 0, true); }
void BM_ContainerFrameNoBackground(benchmark::State& state) { runFrames(state, 180, false); }

} // namespace

BENCHMARK(BM_ContainerFrame)->Arg(0)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContainerFrameUpright)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContainerFrameNoBackground)->Arg(300)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

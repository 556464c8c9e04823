// Physics through the engine versus bare Box2D: boxes and circles falling into containers, at
// 100, 300, 1,000 and 3,000 bodies. Each iteration runs the same 3,000 steps of 0.02 s (a minute of
// play: the fall, the pile-up, the settling and the sleep) in a bare b2World and through
// Engine::step(0.02) frames, from the same start. Steps taken while some body is awake and steps
// once every body sleeps are timed apart. Counters (bare_ms, engine_ms: the quickest run of each
// step, summed): whole-run, awake and asleep ratios of engine time over bare time; `same` is 1 when
// both worlds slept at the same steps and ended on the same poses (they ran the same simulation).
#include "engine/Data.h"
#include "engine/physics/Box2D.h"
#include "engine/Engine.h"
#include "engine/physics/Physics2D.h"

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>

using namespace eng;

namespace {

constexpr int kSteps = 3000;
constexpr float kDt = 0.02f;
constexpr float kBox = 0.5f;     // box side
constexpr float kRadius = 0.25f; // circle radius
constexpr float kPitch = 0.6f;   // spacing of the start grid

struct Piece {
    bool circle;
    float x, y;
};
struct Wall {
    float x, y, w, h;
};

// Up to 300 bodies fall into one container, 10 units wide inside; larger counts fill several such
// containers side by side (each pile its own island, so each can fall asleep like the small one).
struct Layout {
    std::vector<Piece> pieces;
    std::vector<Wall> walls;
};

Layout layout(int n) {
    constexpr int kColumns = 15, kPerContainer = 300;
    constexpr float kSpacing = 14; // container centres
    Layout l;
    int containers = (n + kPerContainer - 1) / kPerContainer;
    for (int k = 0; k < containers; ++k) {
        float cx = (k - (containers - 1) * 0.5f) * kSpacing;
        int count = n / containers + (k < n % containers ? 1 : 0);
        for (int i = 0; i < count; ++i) {
            int col = i % kColumns, row = i / kColumns;
            // Odd rows shifted so the pile does not stack in perfect columns.
            l.pieces.push_back(
                {(i % 2) == 1, cx - 4.2f + col * kPitch + (row % 2) * 0.15f, 1.0f + row * kPitch});
        }
        l.walls.push_back({cx, -0.5f, 12, 1});
        l.walls.push_back({cx - 5.5f, 8, 1, 18});
        l.walls.push_back({cx + 5.5f, 8, 1, 18});
    }
    return l;
}

std::string sceneFile(const Layout& l) {
    nlohmann::json objects = nlohmann::json::array();
    for (const Wall& w : l.walls)
        objects.push_back({{"name", "Wall"},
                           {"position", {w.x, w.y}},
                           {"components", {{{"type", "BoxCollider2D"}, {"size", {w.w, w.h}}}}}});
    int n = 0;
    for (const Piece& p : l.pieces) {
        nlohmann::json shape = p.circle ? nlohmann::json{{"type", "CircleCollider2D"}, {"radius", kRadius}}
                                        : nlohmann::json{{"type", "BoxCollider2D"}, {"size", {kBox, kBox}}};
        objects.push_back({{"name", (p.circle ? "Ball" : "Crate") + std::to_string(n++)},
                           {"position", {p.x, p.y}},
                           {"components", {{{"type", "Rigidbody2D"}, {"mass", 1}}, shape}}});
    }
    std::string file = "/tmp/quiver-physics-bench-" + std::to_string(::getpid()) + "-" +
                       std::to_string(l.pieces.size()) + ".json";
    std::ofstream(file) << nlohmann::json{{"name", "PhysicsBench"}, {"objects", objects}}.dump();
    return file;
}

// The same bodies in a world of their own, made in the order the engine makes them (bodies when
// the scene activates, then the fixtures at the first step) with the same mass set-up, so both
// worlds run the very same simulation and only the engine's own work differs.
std::unique_ptr<b2World> bareWorld(const Layout& l) {
    auto w = std::make_unique<b2World>(b2Vec2(0, -9.81f));
    b2BodyDef groundDef;
    w->CreateBody(&groundDef); // the engine's anchor for world joints
    std::vector<b2Body*> bodies;
    for (const Piece& p : l.pieces) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position = {p.x, p.y};
        def.angularDamping = 0.05f;
        bodies.push_back(w->CreateBody(&def));
        b2MassData md{1, {0, 0}, 0};
        bodies.back()->SetMassData(&md);
    }
    for (const Wall& wall : l.walls) {
        b2BodyDef def;
        def.position = {wall.x, wall.y};
        b2PolygonShape s;
        s.SetAsBox(wall.w / 2, wall.h / 2);
        b2FixtureDef fd;
        fd.shape = &s;
        fd.density = 1;
        fd.friction = 0.4f;
        w->CreateBody(&def)->CreateFixture(&fd);
    }
    for (size_t i = 0; i < bodies.size(); ++i) {
        b2CircleShape c;
        c.m_radius = kRadius;
        b2PolygonShape box;
        box.SetAsBox(kBox / 2, kBox / 2);
        b2FixtureDef fd;
        fd.shape = l.pieces[i].circle ? static_cast<b2Shape*>(&c) : &box;
        fd.density = 1;
        fd.friction = 0.4f;
        bodies[i]->CreateFixture(&fd);
        // Unit mass whatever the area: the densities scaled alike.
        b2MassData md;
        bodies[i]->GetMassData(&md);
        md.I *= 1.0f / md.mass;
        md.mass = 1;
        bodies[i]->SetMassData(&md);
    }
    return w;
}

// A checksum of the final poses: equal on both sides when they ran the same simulation.
double poseSum(b2World& w) {
    double s = 0;
    for (b2Body* b = w.GetBodyList(); b; b = b->GetNext())
        if (b->GetType() == b2_dynamicBody) s += b->GetPosition().x * 3 + b->GetPosition().y + b->GetAngle();
    return s;
}

bool anyAwake(b2World& w) {
    for (b2Body* b = w.GetBodyList(); b; b = b->GetNext())
        if (b->GetType() == b2_dynamicBody && b->IsAwake()) return true;
    return false;
}

// Both worlds step in lockstep, each step timed on its own; over the repetitions every step keeps
// its quickest time on each side (the same step is the same work in every repetition), which
// filters out the other programs of a loaded machine.
void BM_AnchorScene(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    const int n = static_cast<int>(state.range(0));
    Layout l = layout(n);
    std::string file = sceneFile(l);
    std::vector<double> bare(kSteps, 1e9), eng(kSteps, 1e9);
    std::vector<int> asleep(kSteps, 0);
    bool same = true;
    for (auto _ : state) {
        auto w = bareWorld(l);
        auto engine = std::make_unique<Engine>(); // fresh Box2D state each time, like the bare world
        engine->loadSceneNow(file);
        PhysicsWorld& physics = *engine->subsystem<PhysicsWorld>();
        long long before = physics.stepCount();
        double engineTime = 0;
        for (int i = 0; i < kSteps; ++i) {
            asleep[i] = !anyAwake(*w);
            same = same && asleep[i] == !anyAwake(Box2DAccess::world(physics));
            auto t0 = clock::now();
            w->Step(kDt, 8, 3);
            auto t1 = clock::now();
            engine->step(kDt);
            auto t2 = clock::now();
            bare[i] = std::min(bare[i], std::chrono::duration<double>(t1 - t0).count());
            double e = std::chrono::duration<double>(t2 - t1).count();
            eng[i] = std::min(eng[i], e);
            engineTime += e;
        }
        if (physics.stepCount() - before != kSteps)
            state.SkipWithError("the engine did not take one physics step per frame");
        same = same && poseSum(*w) == poseSum(Box2DAccess::world(physics));
        engine.reset();
        w.reset();
        state.SetIterationTime(engineTime);
    }
    std::remove(file.c_str());
    double b[2] = {0, 0}, e[2] = {0, 0};
    int sleeping = 0;
    for (int i = 0; i < kSteps; ++i) {
        b[asleep[i]] += bare[i];
        e[asleep[i]] += eng[i];
        sleeping += asleep[i];
    }
    auto ratio = [](double x, double y) { return y > 0 ? x / y : 0.0; };
    state.counters["bare_ms"] = (b[0] + b[1]) * 1e3;
    state.counters["engine_ms"] = (e[0] + e[1]) * 1e3;
    state.counters["ratio"] = ratio(e[0] + e[1], b[0] + b[1]);
    state.counters["awake"] = ratio(e[0], b[0]);
    state.counters["asleep"] = ratio(e[1], b[1]);
    state.counters["asleep_steps"] = sleeping;
    state.counters["same"] = same ? 1 : 0;
}
BENCHMARK(BM_AnchorScene)
    ->Arg(100)
    ->Arg(300)
    ->Arg(1000)
    ->Arg(3000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();

// Physics through the engine versus bare Box2D: 300 boxes and circles falling into a container.
// Each iteration simulates the same 3 seconds from the same start (the fall, the pile-up and the
// settling), through Engine::step(1/60) frames on one side and b2World::Step(0.02) on the other.
// The ratio of the two per simulated second is printed at the end.
#include "engine/Data.h"
#include "engine/Engine.h"
#include "engine/physics/Physics2D.h"

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>

using namespace eng;

namespace {

constexpr int kBodies = 300;
constexpr int kColumns = 15;
constexpr double kSimSeconds = 3;
constexpr float kBox = 0.5f;     // box side
constexpr float kRadius = 0.25f; // circle radius

struct Piece {
    bool circle;
    float x, y;
};

std::vector<Piece> layout() {
    std::vector<Piece> out;
    for (int i = 0; i < kBodies; ++i) {
        int col = i % kColumns, row = i / kColumns;
        // Odd rows shifted so the pile does not stack in perfect columns.
        out.push_back({(i % 2) == 1, -4.2f + col * 0.6f + (row % 2) * 0.15f, 1.0f + row * 0.6f});
    }
    return out;
}

// The container: a floor and two walls, 10 units wide inside.
struct Wall {
    float x, y, w, h;
};
const Wall kWalls[] = {{0, -0.5f, 12, 1}, {-5.5f, 8, 1, 18}, {5.5f, 8, 1, 18}};

std::string sceneFile() {
    nlohmann::json objects = nlohmann::json::array();
    for (const Wall& w : kWalls)
        objects.push_back({{"name", "Wall"},
                           {"position", {w.x, w.y}},
                           {"components", {{{"type", "BoxCollider2D"}, {"size", {w.w, w.h}}}}}});
    int n = 0;
    for (const Piece& p : layout()) {
        nlohmann::json shape = p.circle ? nlohmann::json{{"type", "CircleCollider2D"}, {"radius", kRadius}}
                                        : nlohmann::json{{"type", "BoxCollider2D"}, {"size", {kBox, kBox}}};
        objects.push_back({{"name", (p.circle ? "Ball" : "Crate") + std::to_string(n++)},
                           {"position", {p.x, p.y}},
                           {"components", {{{"type", "Rigidbody2D"}, {"mass", 1}}, shape}}});
    }
    std::string file = "/tmp/quiver-physics-bench-" + std::to_string(::getpid()) + ".json";
    std::ofstream(file) << nlohmann::json{{"name", "PhysicsBench"}, {"objects", objects}}.dump();
    return file;
}

// The same bodies in a world of their own: unit masses, the engine's default drag and friction.
std::unique_ptr<b2World> bareWorld() {
    auto w = std::make_unique<b2World>(b2Vec2(0, -9.81f));
    for (const Wall& wall : kWalls) {
        b2BodyDef def;
        def.position = {wall.x, wall.y};
        b2PolygonShape s;
        s.SetAsBox(wall.w / 2, wall.h / 2);
        w->CreateBody(&def)->CreateFixture(&s, 0);
    }
    for (const Piece& p : layout()) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position = {p.x, p.y};
        def.angularDamping = 0.05f;
        b2Body* b = w->CreateBody(&def);
        b2FixtureDef fd;
        b2CircleShape c;
        b2PolygonShape box;
        c.m_radius = kRadius;
        box.SetAsBox(kBox / 2, kBox / 2);
        fd.shape = p.circle ? static_cast<b2Shape*>(&c) : &box;
        fd.density = p.circle ? 1.0f / (b2_pi * kRadius * kRadius) : 1.0f / (kBox * kBox);
        fd.friction = 0.4f;
        b->CreateFixture(&fd);
    }
    return w;
}

void BM_EnginePhysicsFrames(benchmark::State& state) {
    Engine engine;
    std::string file = sceneFile();
    const int frames = static_cast<int>(kSimSeconds * 60);
    for (auto _ : state) {
        state.PauseTiming();
        engine.loadSceneNow(file);
        state.ResumeTiming();
        double b2ms = 0;
        for (int i = 0; i < frames; ++i) { engine.step(1.0f / 60.0f); b2ms += engine.subsystem<PhysicsWorld>()->world().GetProfile().step; }
        int awake = 0; for (b2Body* b = engine.subsystem<PhysicsWorld>()->world().GetBodyList(); b; b = b->GetNext()) awake += b->IsAwake() && b->GetType()==b2_dynamicBody;
        state.counters["awake"] = awake; state.counters["b2ms"] = b2ms; state.counters["contacts"] = engine.subsystem<PhysicsWorld>()->world().GetContactCount();
    }
    std::remove(file.c_str());
    state.counters["steps"] = static_cast<double>(engine.subsystem<PhysicsWorld>()->stepCount()) /
                              static_cast<double>(state.iterations());
    state.SetLabel("per 3 simulated seconds");
}
BENCHMARK(BM_EnginePhysicsFrames)->Unit(benchmark::kMillisecond);
void BM_EngineWorldOnly(benchmark::State& state) {
    Engine engine;
    std::string file = sceneFile();
    for (auto _ : state) {
        state.PauseTiming();
        engine.loadSceneNow(file);
        engine.subsystem<PhysicsWorld>()->flush();
        state.ResumeTiming();
        double b2ms = 0;
        for (int i = 0; i < 150; ++i) { engine.subsystem<PhysicsWorld>()->world().Step(0.02f, 8, 3); b2ms += engine.subsystem<PhysicsWorld>()->world().GetProfile().step; }
        state.counters["b2ms"] = b2ms;
    }
}
BENCHMARK(BM_EngineWorldOnly)->Unit(benchmark::kMillisecond);

void BM_BareBox2D(benchmark::State& state) {
    const int steps = static_cast<int>(kSimSeconds / 0.02 + 0.5);
    for (auto _ : state) {
        state.PauseTiming();
        auto w = bareWorld();
        state.ResumeTiming();
        double b2ms = 0;
        for (int i = 0; i < steps; ++i) { w->Step(0.02f, 8, 3); b2ms += w->GetProfile().step; }
        int awake = 0; for (b2Body* b = w->GetBodyList(); b; b = b->GetNext()) awake += b->IsAwake() && b->GetType()==b2_dynamicBody;
        state.counters["awake"] = awake; state.counters["b2ms"] = b2ms; state.counters["contacts"] = w->GetContactCount();
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
    state.counters["steps"] = steps;
    state.SetLabel("per 3 simulated seconds");
}
BENCHMARK(BM_BareBox2D)->Unit(benchmark::kMillisecond);

// Prints engine time over bare time once both have run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration) times_[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto e = times_.find("BM_EnginePhysicsFrames"), b = times_.find("BM_BareBox2D");
        if (e == times_.end() || b == times_.end() || b->second <= 0) return;
        std::printf("engine / bare Box2D per simulated second: %.3f (target <= 1.25)\n", e->second / b->second);
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

// Physics through the engine versus bare Box2D: 300 boxes and circles falling into a container.
// Each iteration simulates the same 3 seconds from the same start (the fall, the pile-up and the
// settling), through Engine::step(1/60) frames on one side and b2World::Step(0.02) on the other.
// The ratio of the two per simulated second is printed at the end.
#include "engine/Data.h"
#include "engine/Engine.h"
#include "engine/physics/Physics2D.h"

#include <algorithm>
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

// The same bodies in a world of their own, made in the order the engine makes them (bodies when
// the scene activates, then the fixtures at the first step) with the same mass set-up, so both
// worlds run the very same simulation and only the engine's own work differs.
std::unique_ptr<b2World> bareWorld() {
    auto w = std::make_unique<b2World>(b2Vec2(0, -9.81f));
    b2BodyDef groundDef;
    w->CreateBody(&groundDef); // the engine's anchor for world joints
    std::vector<b2Body*> bodies;
    for (const Piece& p : layout()) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position = {p.x, p.y};
        def.angularDamping = 0.05f;
        bodies.push_back(w->CreateBody(&def));
        b2MassData md{1, {0, 0}, 0};
        bodies.back()->SetMassData(&md);
    }
    for (const Wall& wall : kWalls) {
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
    std::vector<Piece> pieces = layout();
    for (size_t i = 0; i < bodies.size(); ++i) {
        b2CircleShape c;
        c.m_radius = kRadius;
        b2PolygonShape box;
        box.SetAsBox(kBox / 2, kBox / 2);
        b2FixtureDef fd;
        fd.shape = pieces[i].circle ? static_cast<b2Shape*>(&c) : &box;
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

void BM_EnginePhysicsFrames(benchmark::State& state) {
    std::string file = sceneFile();
    const int frames = static_cast<int>(kSimSeconds * 60);
    double check = 0, steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = std::make_unique<Engine>(); // fresh Box2D state each time, like the bare world
        engine->loadSceneNow(file);
        state.ResumeTiming();
        for (int i = 0; i < frames; ++i)
            engine->step(1.0f / 60.0f);
        state.PauseTiming();
        check = poseSum(engine->subsystem<PhysicsWorld>()->world());
        steps = static_cast<double>(engine->subsystem<PhysicsWorld>()->stepCount());
        engine.reset();
        state.ResumeTiming();
    }
    std::remove(file.c_str());
    state.counters["steps"] = steps;
    state.counters["poses"] = check;
    state.SetLabel("per 3 simulated seconds");
}
BENCHMARK(BM_EnginePhysicsFrames)->Unit(benchmark::kMillisecond);

void BM_BareBox2D(benchmark::State& state) {
    const int steps = static_cast<int>(kSimSeconds / 0.02 + 0.5);
    double check = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto w = bareWorld();
        state.ResumeTiming();
        for (int i = 0; i < steps; ++i)
            w->Step(0.02f, 8, 3);
        state.PauseTiming();
        check = poseSum(*w);
        w.reset();
        state.ResumeTiming();
    }
    state.counters["steps"] = steps;
    state.counters["poses"] = check;
    state.SetLabel("per 3 simulated seconds");
}
BENCHMARK(BM_BareBox2D)->Unit(benchmark::kMillisecond);

// Prints engine time over bare time once both have run (the median when repeated).
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            auto& t = times_[r.run_name.function_name];
            if (r.run_type == Run::RT_Iteration) t.runs.push_back(r.GetAdjustedRealTime());
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                t.median = r.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        double e = value("BM_EnginePhysicsFrames"), b = value("BM_BareBox2D");
        if (e <= 0 || b <= 0) return;
        std::printf("engine / bare Box2D per simulated second: %.3f (target <= 1.25)\n", e / b);
    }

  private:
    struct Times {
        std::vector<double> runs;
        double median = 0;
    };
    double value(const std::string& name) {
        auto it = times_.find(name);
        if (it == times_.end()) return 0;
        if (it->second.median > 0) return it->second.median;
        std::vector<double> r = it->second.runs;
        if (r.empty()) return 0;
        std::sort(r.begin(), r.end());
        return r[r.size() / 2];
    }
    std::map<std::string, Times> times_;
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

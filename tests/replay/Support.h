#pragma once
// Plays levels headless to their win and keeps the replay the game made of it.
#include "engine/Engine.h"
#include "engine/Runner.h"
#include "engine/physics/Rigidbody2D.h"
#include "replay/LevelRecorder.h"
#include "replay/Replay.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace rtest {

inline std::string assets() { return std::string(QUIVER_SOURCE_DIR) + "/assets"; }
inline std::string solution(const std::string& name) { return assets() + "/solutions/" + name + ".json"; }

// One line per body: position, angle and velocities in exact (hex) floats, in hierarchy order.
inline std::string bodyTrace(eng::Engine& e) {
    eng::EngineScope scope(e);
    std::string out;
    char buf[256];
    e.forEachObject(
        [&](eng::GameObject* o) {
            if (auto* rb = o->getComponent<eng::Rigidbody2D>()) {
                eng::Vec2 p = rb->position(), v = rb->velocity();
                std::snprintf(buf, sizeof buf, "%s %a %a %a %a %a %a\n", o->name.c_str(), p.x, p.y, rb->rotation(), v.x,
                              v.y, rb->angularVelocity());
                out += buf;
            }
            return true;
        },
        true);
    return out;
}

struct Played {
    std::string body;              // the replay the game made of the win (empty: no win)
    std::vector<std::string> trace; // per frame from the level's load, while `traceFrom` matched
    long long frames = 0;
};

// Plays `o` until the level is won (or the run ends), collecting each frame's bodies once the active
// scene is `traceScene` (empty: no trace).
inline Played play(eng::RunOptions o, const std::string& traceScene = "") {
    Played p;
    eng::HeadlessRun run(o);
    {
        eng::EngineScope scope(run.engine());
        replay::setWinSink([&](const std::string&, const std::string& body) { p.body = body; });
    }
    while (!run.done() && p.body.empty()) {
        run.step();
        ++p.frames;
        if (!traceScene.empty() && run.engine().activeScene().name() == traceScene)
            p.trace.push_back(bodyTrace(run.engine()));
    }
    return p;
}

inline eng::RunOptions level(const std::string& scene, const std::string& input, double seconds = 40) {
    eng::RunOptions o;
    o.scene = scene;
    o.inputFile = input;
    o.seconds = seconds;
    o.prefsInMemory = true;
    return o;
}

inline std::vector<replay::BuildAssets> thisBuildOn(const std::string& dir) {
    return {{replay::thisBuild().id(), dir}};
}

} // namespace rtest

#include "Simulation.h"

#include "engine/Data.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/Random.h"
#include "engine/io/Input.h"
#include "engine/io/ScriptedInput.h"
#include "engine/physics/Rigidbody2D.h"
#include "game/Pyxa_GameManager.h"
#include "game/Pyxa_InGameUI.h"
#include "game/Pyxa_PlayerController.h"

#include <cmath>
#include <stdexcept>

namespace solver::detail {

using namespace eng;

namespace {

// The build list read once per process: every attempt would read the same file.
const std::vector<SceneEntry>& buildList(Engine& e) {
    static std::vector<SceneEntry> list = [&] {
        e.loadBuildList(e.assetsDir() + "/build.json");
        return e.buildList();
    }();
    return list;
}

// The start of a headless run of `quiver`, without the window.
std::unique_ptr<Engine> startLevel(const std::string& level, uint64_t seed) {
    Random::seed(seed);
    Input::reset();
    EngineOptions eo;
    eo.headless = true;
    auto engine = std::make_unique<Engine>(eo);
    Screen::setSize(1280, 720);
    engine->setBuildList(buildList(*engine));
    engine->loadSceneNow(level);
    return engine;
}

// Every moving body asleep or barely moving (a ragdoll's limb can tremble on its joints for ever)
// and no thrown bomb waiting: nothing more will happen by itself.
bool atRest(Engine& e, const Pyxa_GameManager& gm) {
    for (const auto& b : gm.bombs)
        if (b) return false;
    for (Rigidbody2D* rb : e.findObjectsOfType<Rigidbody2D>()) {
        const b2Body* body = rb->body();
        // A moving kinematic part (a mover, a saw) may still carry something into an enemy.
        if (rb->bodyType() == RigidbodyType2D::Static || !body || !body->IsAwake()) continue;
        if (body->GetLinearVelocity().LengthSquared() > 0.05f * 0.05f || std::abs(body->GetAngularVelocity()) > 0.1f)
            return false;
    }
    return true;
}

} // namespace

void quietProcess() {
    log::setStdout(false);
    log::setFile("");
    platform::setHeadless(true);
    Screen::setSize(1280, 720);
}

LevelInfo inspect(const std::string& level, uint64_t seed) {
    auto engine = startLevel(level, seed);
    engine->step(engine->options().fixedFrameTime);
    LevelInfo info;
    info.scene = level;
    info.name = engine->activeScene().name();
    info.buildIndex = engine->activeScene().buildIndex();
    auto* gm = engine->findObjectOfType<Pyxa_GameManager>();
    auto* bow = engine->findObjectOfType<Pyxa_PlayerController>();
    if (!gm) throw std::runtime_error(level + ": no game manager in the scene: not a level");
    if (!bow) throw std::runtime_error(level + ": no bow (Pyxa_PlayerController) in the scene");
    Vec2 p = bow->transform().position();
    info.archerX = std::round(double(p.x) * 100) / 100;
    info.archerY = std::round(double(p.y) * 100) / 100;
    info.facingLeft = bow->transform().localScale().x < 0;
    info.ammo[0] = gm->KnifeOfLevel;
    info.ammo[1] = gm->BaloonOfLevel;
    info.ammo[2] = gm->BombOfLevel;
    info.enemies = gm->BadPeopleInScene;
    info.firstKind = gm->IsBomb ? Kind::Bomb : gm->IsBaloon ? Kind::Balloon : Kind::Arrow;
    return info;
}

Outcome simulate(const LevelInfo& level, const std::vector<Shot>& shots, const Timing& t, uint64_t seed) {
    nlohmann::json doc = toScript(level, shots, t);
    ScriptedInput script = ScriptedInput::fromJson(doc, "solver");
    auto engine = startLevel(level.scene, seed);
    const float dt = engine->options().fixedFrameTime;
    const double lastRelease =
        shots.empty() ? t.firstShotAt : t.firstShotAt + t.shotGap * double(shots.size() - 1) + t.dragSeconds;
    const double end = lastRelease + t.flightSeconds;

    Outcome out;
    Ref<Pyxa_GameManager> gm;
    Ref<Pyxa_InGameUI> hud;
    bool stillBefore = false;
    while (true) {
        double now = engine->time.unscaledTime + dt;
        if (auto err = script.feed(now)) throw std::runtime_error(*err);
        engine->step(dt);
        ++out.frames;
        if (!gm) gm = engine->findObjectOfType<Pyxa_GameManager>();
        if (!hud) hud = engine->findObjectOfType<Pyxa_InGameUI>();
        if (!gm) throw std::runtime_error(level.scene + ": the game manager is gone");
        // Once the HUD has queued the won panel nothing takes it back.
        if (gm->gamewin || (hud && hud->isInvoking("Active"))) {
            out.won = true;
            break;
        }
        if (gm->GameOver) {
            out.lost = true;
            break;
        }
        if (now >= end - 1e-9) break;
        // Still at two looks a sixth of a second apart.
        if (now > lastRelease + 0.5 && out.frames % 10 == 0) {
            bool still = atRest(*engine, *gm);
            if (still && stillBefore) break;
            stillBefore = still;
        }
    }
    out.enemiesLeft = gm->BadPeopleInScene;
    out.decidedAt = engine->time.unscaledTime;
    return out;
}

} // namespace solver::detail

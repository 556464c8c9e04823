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
#include "objects/Chain.h"
#include "objects/CutMouse.h"

#include <cmath>
#include <map>
#include <mutex>
#include <stdexcept>

namespace solver::detail {

using namespace eng;

namespace {

// Each build list read once per process (by assets folder): every attempt would read the same file.
std::mutex g_listsMutex;
std::vector<SceneEntry> buildList(Engine& e) {
    static std::map<std::string, std::vector<SceneEntry>> lists;
    {
        std::lock_guard lock(g_listsMutex);
        if (auto it = lists.find(e.assetsDir()); it != lists.end()) return it->second;
    }
    e.loadBuildList(e.assetsDir() + "/build.json");
    std::lock_guard lock(g_listsMutex);
    return lists.emplace(e.assetsDir(), e.buildList()).first->second;
}

// The start of a headless run of `quiver`, without the window, on an engine of its own whose
// preferences stay in memory.
std::unique_ptr<Engine> startLevel(const std::string& assetsDir, const std::string& level, uint64_t seed,
                                   const Settings& settings) {
    EngineOptions eo;
    eo.headless = true;
    eo.assetsDir = assetsDir;
    eo.settings = settings ? *settings : nlohmann::json::object();
    eo.prefsInMemory = true;
    if (!processDataDir().empty()) eo.dataDir = processDataDir();
    auto engine = std::make_unique<Engine>(eo);
    EngineScope scope(*engine);
    Random::seed(seed);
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
        // A moving kinematic part (a mover, a saw) may still carry something into an enemy.
        if (rb->bodyType() == RigidbodyType2D::Static || !rb->inWorld() || rb->isSleeping()) continue;
        if (rb->velocity().lengthSquared() > 0.05f * 0.05f || std::abs(rb->angularVelocity()) > 6.0f) return false;
    }
    return true;
}

} // namespace

LevelInfo inspect(const std::string& assetsDir, const std::string& level, uint64_t seed, const Settings& settings) {
    auto engine = startLevel(assetsDir, level, seed, settings);
    EngineScope scope(*engine);
    engine->step(engine->options().fixedFrameTime);
    LevelInfo info;
    info.assetsDir = assetsDir;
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
    // Ropes a swipe can cut (only where the level cuts swipes): between every two links, spread evenly
    // when a rope has more joints than there are places left.
    if (engine->findObjectOfType<CutMouse>())
        for (Chain* c : engine->findObjectsOfType<Chain>()) {
            const auto& links = c->links;
            if (links.size() < 2) continue;
            const size_t joints = links.size() - 1, places = std::min<size_t>(joints, kMaxCutPlaces / 2);
            for (size_t q = 0; q < places; ++q) {
                size_t i = places == joints ? q : (2 * q + 1) * joints / (2 * places);
                if (!links[i].obj || !links[i + 1].obj || info.cuts.size() >= kMaxCutPlaces) continue;
                Vec2 a = links[i].obj->transform().position(), b = links[i + 1].obj->transform().position();
                Vec2 mid = (a + b) * 0.5f;
                info.cuts.push_back({std::round(mid.x * 100) / 100, std::round(mid.y * 100) / 100,
                                     std::atan2(b.y - a.y, b.x - a.x) * kRad2Deg});
            }
        }
    return info;
}

namespace {

// Plays a scripted input whose last drag ends at `lastRelease`; `ends` receives where the level's own
// moving bodies are when the attempt stops (NaN for one that is gone), in the order the scene holds
// them, then which objects are active.
Outcome play(const LevelInfo& level, const nlohmann::json& doc, double lastRelease, const Timing& t, uint64_t seed,
             const Settings& settings, std::vector<Vec2>& ends) {
    ScriptedInput script = ScriptedInput::fromJson(doc, "solver");
    auto engine = startLevel(level.assetsDir, level.scene, seed, settings);
    EngineScope scope(*engine);
    const float dt = engine->options().fixedFrameTime;
    const double end = lastRelease + t.flightSeconds;

    Outcome out;
    Ref<Pyxa_GameManager> gm;
    Ref<Pyxa_InGameUI> hud;
    bool stillBefore = false;
    std::vector<Ref<Rigidbody2D>> bodies;
    std::vector<Ref<GameObject>> objects;
    while (true) {
        double now = engine->time.unscaledTime + dt;
        if (auto err = script.feed(now)) throw std::runtime_error(*err);
        engine->step(dt);
        ++out.frames;
        if (!gm) gm = engine->findObjectOfType<Pyxa_GameManager>();
        if (!hud) hud = engine->findObjectOfType<Pyxa_InGameUI>();
        if (!gm) throw std::runtime_error(level.scene + ": the game manager is gone");
        if (out.frames == 1) {
            for (Rigidbody2D* rb : engine->findObjectsOfType<Rigidbody2D>())
                if (rb->bodyType() != RigidbodyType2D::Static) bodies.emplace_back(rb);
            engine->forEachObject(
                [&](GameObject* o) {
                    objects.emplace_back(o);
                    return true;
                },
                false);
        }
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
    ends.clear();
    for (const auto& rb : bodies)
        ends.push_back(rb ? rb->position() : Vec2{NAN, NAN});
    // Objects switched on or off (a portal opened, a door) count as moved: x is 1 when active.
    for (const auto& o : objects)
        ends.push_back(o ? Vec2{o->activeInHierarchy() ? 1.0f : 0.0f, 0} : Vec2{NAN, NAN});
    return out;
}

Outcome play(const LevelInfo& level, const std::vector<Shot>& shots, const Timing& t, uint64_t seed,
             const Settings& settings, std::vector<Vec2>& ends) {
    const double lastRelease = shots.empty() ? t.firstShotAt : actionTime(shots, shots.size() - 1, t) + t.dragSeconds;
    return play(level, toScript(level, shots, t), lastRelease, t, seed, settings, ends);
}

} // namespace

Outcome simulateScript(const LevelInfo& level, const nlohmann::json& script, const Timing& t, uint64_t seed,
                       const Settings& settings) {
    double lastRelease = t.firstShotAt;
    for (const nlohmann::json& e : script)
        lastRelease = std::max(lastRelease, e.value("t", 0.0) + (e.contains("drag") ? e["drag"].value("duration", 0.0) : 0.0));
    std::vector<Vec2> ends;
    return play(level, script, lastRelease, t, seed, settings, ends);
}

Outcome simulate(const LevelInfo& level, const std::vector<Shot>& shots, const Timing& t, uint64_t seed,
                 const Settings& settings) {
    // The level left alone, once per process: a shot's disturbance is how far it moved things from
    // where they settle by themselves (a rope swings and a ball rolls without any shot). Workers
    // that miss it at the same time each play it; every one of them gets the same.
    static std::mutex mutex;
    static std::map<std::string, std::vector<Vec2>> baselines;
    const std::string key = level.assetsDir + "|" + level.scene + "|" + std::to_string(seed) + "|" +
                            std::to_string(t.firstShotAt) + "|" + std::to_string(t.flightSeconds) + "|" +
                            std::to_string(t.dragSeconds);
    std::vector<Vec2> settled;
    bool known = false;
    {
        std::lock_guard lock(mutex);
        if (auto it = baselines.find(key); it != baselines.end()) settled = it->second, known = true;
    }
    if (!known) {
        play(level, {}, t, seed, settings, settled);
        std::lock_guard lock(mutex);
        baselines.emplace(key, settled);
    }
    std::vector<Vec2> ends;
    Outcome out = play(level, shots, t, seed, settings, ends);
    for (size_t i = 0; i < ends.size() && i < settled.size(); ++i) {
        bool gone = std::isnan(ends[i].x), goneBefore = std::isnan(settled[i].x);
        if (gone != goneBefore)
            out.disturbance += 1;
        else if (!gone)
            out.disturbance += std::min(10.0f, (ends[i] - settled[i]).length());
    }
    return out;
}

} // namespace solver::detail

// Plays a replay again on a fresh engine and judges it.
#include "Replay.h"

#include "core/LevelOutcome.h"
#include "engine/Data.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Runner.h"

#include <chrono>
#include <new>

namespace replay {

namespace {

// Silences the calling thread's log lines for a scope: a verifier's engines play runs no one reads.
struct QuietThread {
    // This initialiser runs before the constructor body, so it holds the earlier setting and
    // nested scopes restore it correctly.
    bool was = eng::log::threadQuiet();
    QuietThread() { eng::log::setThreadQuiet(true); }
    ~QuietThread() { eng::log::setThreadQuiet(was); }
};

// Takes the verdict by value, so the scene and build id that verify() has filled in by then go out
// with the rejection.
Verdict rejected(Verdict v, const char* reason) {
    v.kind = Verdict::Rejected;
    v.reason = reason;
    return v;
}

// A missing or non-integer counter reads as -1, which differs from a claimed count of zero or
// more.
int counter(const nlohmann::json& game, const char* key) {
    auto it = game.find(key);
    return it != game.end() && it->is_number_integer() ? it->get<int>() : -1;
}

} // namespace

// Leaves assetsDir unset; verify() fills it in from the build that matches the replay.
eng::RunOptions runOptions(const Replay& r) {
    eng::RunOptions o;
    o.scene = r.scene;
    o.input = r.input;
    o.frameTimes = r.frameTimes;
    o.screenWidth = r.screenWidth;
    o.screenHeight = r.screenHeight;
    o.frames = r.frames;
    o.seed = r.seed;
    o.prefsInMemory = true;
    return o;
}

Verdict verify(std::string_view body, const std::vector<BuildAssets>& builds, const Limits& limits) {
    Verdict v;
    std::string error;
    std::optional<Replay> r = parse(body, error);
    if (!r) return rejected(v, "malformed");
    v.scene = r->scene;
    v.buildId = r->buildId;
    const BuildAssets* build = nullptr;
    // There is no early exit, so if two entries share a build id the later one is used.
    for (const auto& b : builds)
        if (b.buildId == r->buildId) build = &b;
    // An unknown build is held, not rejected: without its assets the replay can be neither
    // confirmed nor refuted.
    if (!build) {
        v.kind = Verdict::Held;
        return v;
    }
    std::string hash = levelHash(build->assetsDir, r->scene, error);
    if (hash.empty()) return rejected(v, "level");
    if (hash != r->levelHash) return rejected(v, "levelhash");
    if (r->frames > limits.maxFrames) return rejected(v, "too-long");

    // Declared outside the try block, so it outlives the run and the engine's teardown is silent
    // too.
    QuietThread quiet;
    eng::RunOptions o = runOptions(*r);
    o.assetsDir = build->assetsDir;
    o.environmentSettings = false;
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(limits.maxSeconds));
    try {
        eng::HeadlessRun run(o);
        eng::Engine& e = run.engine();
        bool won = false;
        while (!run.done()) {
            run.step();
            // Checked after each step and before the outcome, so a win reached on the step that
            // passes a limit still counts as too long. A single step is not interrupted.
            if (e.objectsCreated() > limits.maxObjects || std::chrono::steady_clock::now() > deadline)
                return rejected(v, "too-long");
            eng::EngineScope scope(e);
            if (core::levelOutcome().gamewin) {
                won = true;
                break;
            }
        }
        if (!won) return rejected(v, "loses");
        // Without a "game" entry the empty object makes each counter -1.
        nlohmann::json game = run.result().value("game", nlohmann::json::object());
        const Claimed& c = r->claimed;
        if (counter(game, "stars") != c.stars || counter(game, "KnifeOfLevel") != c.arrowsLeft ||
            counter(game, "BaloonOfLevel") != c.balloonsLeft || counter(game, "BombOfLevel") != c.bombsLeft ||
            counter(game, "BadPeopleInScene") != c.enemiesLeft)
            return rejected(v, "counters");
        v.kind = Verdict::Verified;
        v.stars = c.stars;
        return v;
    } catch (const eng::DataError&) {
        return rejected(v, "malformed"); // an input event the level cannot play (a click on no widget)
    } catch (const std::bad_alloc&) {
        // This handler must stay ahead of the std::exception one, which would otherwise catch
        // bad_alloc too and turn a memory shortage into a "malformed" verdict.
        throw; // out of memory: the caller's (a worker under a memory cap ends and is replaced)
    } catch (const std::exception&) {
        return rejected(v, "malformed"); // nothing else a replay holds ends a verifier
    }
}

} // namespace replay

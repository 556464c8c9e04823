#pragma once
// Replays of won levels: the build a run was played on, the level data it was played against, the
// body's codec and the verifier that plays a replay again on a fresh engine.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {
struct RunOptions;
}

namespace replay {

// What decides whether two builds play a replay alike: the game's version and commit, the
// floating-point code generation, and the Box2D and C library it runs on.
struct BuildInfo {
    std::string version, commit, fp, box2d, glibc;
    nlohmann::json toJson() const;
    std::string id() const; // SHA-256 (hex) of toJson() with sorted keys, no spaces
};
BuildInfo thisBuild();

// The counters the game showed when the level was won.
struct Claimed {
    int stars = 0, arrowsLeft = 0, balloonsLeft = 0, bombsLeft = 0, enemiesLeft = 0;
};

struct Replay {
    int format = 1;
    BuildInfo build;
    std::string buildId, scene, levelHash;
    uint64_t seed = 0;
    int64_t frames = 0;              // up to and including the winning frame
    std::vector<double> frameTimes;  // empty: every frame stepped the fixed frame time
    nlohmann::json input;            // events in the scripted-input file format
    Claimed claimed;
    // The game screen the level was played on (pointer points are its pixels); 1280x720 headless.
    int screenWidth = 1280, screenHeight = 720;
};

// Strict reader: nullopt with `error` set for anything that is not a well-formed replay.
std::optional<Replay> parse(std::string_view body, std::string& error);
std::string serialize(const Replay& r);
std::string replayId(std::string_view body); // SHA-256 (hex) of the bytes

// The level data a replay is played against: the scene file, the templates it places (transitively),
// its level-table record, the settings file and the build list. Empty with `error` set when the
// scene is not a level of that assets folder.
std::string levelHash(const std::string& assetsDir, const std::string& scene, std::string& error);

struct Limits {
    int64_t maxFrames = 36000;
    int64_t maxObjects = 5000;
    double maxSeconds = 20;
};
struct BuildAssets {
    std::string buildId, assetsDir;
};
struct Verdict {
    enum Kind { Verified, Rejected, Held } kind = Rejected;
    int stars = 0;
    std::string reason; // loses counters level levelhash malformed too-long (empty when verified/held)
    std::string scene, buildId;
};
// Plays the replay headless on a fresh engine in this thread (the caller's executable links every
// component). Thread-safe: several verifies may run on several threads at once. Running out of
// memory (std::bad_alloc) is thrown to the caller; parse() throws it too.
Verdict verify(std::string_view body, const std::vector<BuildAssets>& builds, const Limits& limits);
// The headless run that plays the replay as recorded (scene, input, frame steps, screen, length and
// seed, preferences in memory); the caller adds where the assets are and other run choices.
eng::RunOptions runOptions(const Replay& r);

} // namespace replay

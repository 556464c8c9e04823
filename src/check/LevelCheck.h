#pragma once
// The level checker behind `quiver --check`: loads every scene of the build list, applies the authoring
// rules registered by the game folders, and plays each level's winning input headless.
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace eng {
class Engine;
}

namespace check {

struct Finding {
    std::string file;    // the scene file (or data file) at fault
    std::string path;    // object path in the scene; empty for a fault of the whole file
    std::string message; // which rule is broken
};
std::string format(const Finding& f);

// One scene of the build list being checked.
struct SceneInfo {
    int position = 0;  // build-list position
    std::string name;  // scene name
    std::string file;  // scene file as the engine opens it
    bool level = false; // positions 1 up to "MainMenu"
};

using Findings = std::vector<Finding>;
// A rule over a loaded scene (the engine has the scene active, nothing run yet).
using SceneRule = std::function<void(eng::Engine&, const SceneInfo&, Findings&)>;
void registerSceneRule(SceneRule rule);
// What an engine that played a level's winning input without a win still shows (the enemies left).
using UnwonRule = std::function<void(eng::Engine&, const SceneInfo&, Findings&)>;
void registerUnwonRule(UnwonRule rule);
// Finds a winning input for a level without a stored one (`quiver-solve --check` sets it): the script as
// JSON, or nothing when it finds none.
using Solver = std::function<std::optional<nlohmann::json>(const std::string& assetsDir, const SceneInfo&)>;
void setSolver(Solver s);

struct Options {
    std::string assetsDir;       // the assets folder to check
    double maxSeconds = 30;      // game time a winning input may take
};

// Every finding of the build list in `assetsDir`. Runs levels in engines of its own; the preference
// store must already be open on a folder the runs may write to.
Findings checkBuild(const Options& o);

// A level's scripted input played headless from the level's start: true when the attempt is won
// within `maxSeconds`; `engineOut`, when given, keeps the engine for a look at what is left.
struct PlayResult {
    bool won = false;
    double seconds = 0;
    std::string error; // bad scene or script
};
PlayResult playScript(const std::string& assetsDir, const std::string& scene, const nlohmann::json& script,
                      const std::string& source, double maxSeconds,
                      const std::function<void(eng::Engine&)>& inspect = {});

} // namespace check

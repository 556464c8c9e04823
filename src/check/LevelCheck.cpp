/*
 * Loads each scene of the build list in an engine of its own, runs the registered rules on it and,
 * for a level, plays a winning input to see that it still wins. Game code fills the registries at
 * the top, checkBuild walks the list and gathers findings, and playScript plays one input for it.
 * A scene that fails becomes a finding and the walk goes on, while a build list that fails to load
 * throws out to runCheck. Input and the preference store are global, so the engines here are used
 * one after another.
 */
#include "LevelCheck.h"
#include "base/Assets.h"

#include "engine/Data.h"
#include "engine/Engine.h"
#include "engine/JsonFile.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/Runner.h"
#include "engine/io/Input.h"
#include "engine/io/PrefsStore.h"
#include "engine/io/ScriptedInput.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <unistd.h>

namespace check {

namespace {
// Built on first use, so a rule registered while another file's globals are being initialised
// finds the list ready, whatever the order of the files.
std::vector<SceneRule>& sceneRules() {
    static std::vector<SceneRule> r;
    return r;
}
std::vector<UnwonRule>& unwonRules() {
    static std::vector<UnwonRule> r;
    return r;
}
// Empty until setSolver is called, and callers test it before use.
Solver& solver() {
    static Solver s;
    return s;
}

std::unique_ptr<eng::Engine> freshEngine(const std::string& assetsDir) {
    // Input state is global and outlives an engine, so it is cleared before the next one starts.
    eng::Input::reset();
    eng::EngineOptions eo;
    eo.headless = true;
    eo.assetsDir = assetsDir;
    auto e = std::make_unique<eng::Engine>(eo);
    e->loadBuildList(assetsDir + "/build.json");
    return e;
}

bool won(eng::Engine& e) {
    nlohmann::json r = e.result();
    // A result without a "game" part or without "gamewin" counts as not won.
    return r.contains("game") && r["game"].value("gamewin", false);
}

std::string solutionFile(const std::string& assetsDir, const std::string& scene) {
    return assetsDir + "/solutions/" + scene + ".json";
}
} // namespace

std::string format(const Finding& f) {
    return f.file + ": " + (f.path.empty() ? "" : f.path + ": ") + f.message;
}

void registerSceneRule(SceneRule rule) { sceneRules().push_back(std::move(rule)); }
void registerUnwonRule(UnwonRule rule) { unwonRules().push_back(std::move(rule)); }
void setSolver(Solver s) { solver() = std::move(s); }

PlayResult playScript(const std::string& assetsDir, const std::string& scene, const nlohmann::json& script,
                      const std::string& source, double maxSeconds,
                      const std::function<void(eng::Engine&)>& inspect) {
    // An exception from the script, the load, a step or inspect ends up in error. Callers look at
    // error first, since won and seconds may then still hold their defaults.
    PlayResult out;
    try {
        eng::ScriptedInput input = eng::ScriptedInput::fromJson(script, source);
        auto e = freshEngine(assetsDir);
        e->loadSceneNow(scene);
        // Each step has the same length, so the run does not depend on the machine's speed. With a
        // step of 0.02 and a limit of 30 seconds, that is about 1500 steps.
        const float dt = e->options().fixedFrameTime;
        while (e->time.unscaledTime < maxSeconds) {
            // The script is fed up to the end of the coming frame before that frame is stepped, so
            // its input is there when the frame runs.
            if (auto err = input.feed(e->time.unscaledTime + dt)) throw eng::DataError(source + ": " + *err);
            e->step(dt);
            // The outcome is only looked at every few frames: a result walks the whole scene.
            if (e->time.frameCount % 15 == 0 && won(*e)) {
                out.won = true;
                break;
            }
        }
        // Time can run out between two of the looks taken every 15 frames, so a win in the last
        // frames is picked up here.
        out.won = out.won || won(*e);
        out.seconds = e->time.unscaledTime;
        // The engine is destroyed when this block ends, so inspect must not keep a reference to
        // it.
        if (inspect) inspect(*e);
    } catch (const std::exception& ex) {
        out.error = ex.what();
    }
    return out;
}

Findings checkBuild(const Options& o) {
    Findings all;
    // This engine serves only to read the build list, which is copied out before the engine is
    // dropped.
    auto probe = freshEngine(o.assetsDir);
    std::vector<eng::SceneEntry> list = probe->buildList();
    probe.reset();
    const std::string buildFile = o.assetsDir + "/build.json";
    int menu = -1;
    // When the name occurs more than once, the last one sets the end of the levels.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == "MainMenu") menu = static_cast<int>(i);
    if (menu < 0) all.push_back({buildFile, "", "the build list has no \"MainMenu\" scene: no position is a level"});

    for (size_t i = 0; i < list.size(); ++i) {
        SceneInfo s;
        s.position = static_cast<int>(i);
        s.name = list[i].name;
        s.file = o.assetsDir + "/scenes/" + list[i].file;
        // With the menu at position 4, positions 1 to 3 are levels. Without a menu the index stays
        // -1 and no position passes.
        s.level = s.position >= 1 && s.position < menu;
        try {
            auto e = freshEngine(o.assetsDir);
            e->loadSceneNow(s.name);
            // A rule that throws ends the work on this scene, but findings it has already added
            // stay.
            for (auto& rule : sceneRules())
                rule(*e, s, all);
        } catch (const std::exception& ex) {
            all.push_back({s.file, "", std::string("the scene does not load: ") + ex.what()});
            continue;
        }
        if (!s.level) continue;

        // The winning input: the stored one, or the solver's when there is none.
        std::string sol = solutionFile(o.assetsDir, s.name);
        std::optional<nlohmann::json> script;
        std::string source = sol;
        // A stored input takes precedence. If it does not read, the level ends with that finding
        // and the solver is not asked.
        if (eng::jsonfile::exists(sol)) {
            try {
                script = eng::jsonfile::read(sol);
            } catch (const std::exception& ex) {
                all.push_back({sol, "", std::string("the winning input does not read: ") + ex.what()});
                continue;
            }
        } else if (solver()) {
            try {
                script = solver()(o.assetsDir, s);
            } catch (const std::exception& ex) {
                all.push_back({s.file, "", std::string("the solver cannot search the level: ") + ex.what()});
                continue;
            }
            source = "solver";
        }
        if (!script) {
            all.push_back({s.file, "",
                           "no winning input (" + sol + " is missing" +
                               (solver() ? " and the solver finds none" : "") +
                               "): the enemies cannot be shown to be reachable"});
            continue;
        }
        Findings left;
        // The rules for a lost attempt need the engine as the input left it, and playScript
        // destroys it before returning, so they run in this callback. Their findings wait in left,
        // to be listed after the line saying that the input no longer wins, and are dropped when
        // the play failed with an error.
        PlayResult r = playScript(o.assetsDir, s.name, *script, source, o.maxSeconds, [&](eng::Engine& e) {
            if (won(e)) return;
            for (auto& rule : unwonRules())
                rule(e, s, left);
        });
        if (!r.error.empty()) {
            all.push_back({sol, "", "the winning input cannot be played: " + r.error});
        } else if (!r.won) {
            all.push_back({sol, "",
                           "the winning input no longer wins " + s.name + " (played " +
                               std::to_string(static_cast<int>(o.maxSeconds)) + " s)"});
            all.insert(all.end(), left.begin(), left.end());
        }
    }
    return all;
}

namespace {
// `quiver --check`: every finding on its own line, a summary, status 1 when anything was found.
int runCheck(const eng::RunOptions& ro) {
    // Playing the levels writes completion keys: keep them out of the player's own store.
    std::string tmp;
    if (ro.dataDir.empty()) {
        // The process id keeps two checks running at the same time in separate folders.
        tmp = (std::filesystem::temp_directory_path() / ("quiver-check-" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(tmp);
        // The store is closed before the data folder changes and then opened on the temporary one,
        // so the runs' writes land there.
        eng::PrefsStore::global().close();
        eng::platform::setDataDir(tmp);
        eng::PrefsStore::global().open(tmp);
    }
    Options o;
    o.assetsDir = quiver::assetsDir();
    if (ro.seconds) o.maxSeconds = *ro.seconds;
    // Engine logging is kept off stdout while the levels run, so that the output holds just the
    // findings and the summary.
    eng::log::setStdout(false);
    Findings f;
    try {
        f = checkBuild(o);
    } catch (const std::exception& ex) {
        f.push_back({o.assetsDir + "/build.json", "", std::string("the build list does not load: ") + ex.what()});
    }
    eng::log::setStdout(true);
    for (const Finding& x : f)
        std::cout << format(x) << "\n";
    std::cout << "check: " << f.size() << (f.size() == 1 ? " finding" : " findings") << std::endl;
    if (!tmp.empty()) {
        // The store is closed before its folder is deleted. The error code form of remove_all does
        // not throw on a failed delete, so the check's own status is still returned.
        eng::PrefsStore::global().close();
        std::error_code ec;
        std::filesystem::remove_all(tmp, ec);
    }
    return f.empty() ? 0 : 1;
}

// Makes the command known at program start, as a side effect of initialising this constant.
const bool registered = [] {
    eng::registerCommand("--check", "check every scene of the build list and play each level's winning input",
                         runCheck);
    return true;
}();
} // namespace

} // namespace check

// The campaign as shipped: every level's winning input wins at par with three stars and its losing input
// loses, played headless through the executable (several at once); every shot of a winning input has a
// window a hand can hit; difficulty rises through each world; no two levels are won by the same first
// shots; every mechanic is met in at least two levels.
#include "../support/Headless.h"

#include <filesystem>
#include <fstream>
#include <cmath>
#include <future>
#include <set>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {
// Adjacent literals join at compile time, so the macro must expand to a quoted string. The folder
// is set by the build, not by the working directory.
const std::string kAssets = QUIVER_SOURCE_DIR "/assets";

// A missing or malformed file makes parse throw, which fails the running test.
json readJson(const fs::path& p) { return json::parse(std::ifstream(p)); }

// The level scenes: build-list positions from 1 up to "MainMenu".
std::vector<json> levels() {
    // Entry 0 of the build list is skipped, so index i here is build position i + 1. The tests
    // below use the same i to pick the level's record in "Levels".
    std::vector<json> out;
    json build = readJson(kAssets + "/build.json");
    for (size_t i = 1; i < build["scenes"].size() && build["scenes"][i]["name"] != "MainMenu"; ++i)
        out.push_back(build["scenes"][i]);
    return out;
}

json gameData() { return readJson(kAssets + "/data/GameData.json"); }
// What the solver keeps of each level's first-shot search (`quiver-solve --figures`).
json figures() { return readJson(kAssets + "/solutions/Campaign.json"); }

// The narrowest window a level's shots may have, by world: a hand aims more finely as the campaign goes.
double requiredWindow(size_t levelIndex) { return levelIndex < 8 ? 6.0 : levelIndex < 16 ? 4.0 : 2.5; }

// A drag of the bow: at least 2 world units long (a shorter one is a swipe, which shoots nothing).
bool isShot(const json& e) {
    if (!e.contains("drag")) return false;
    const json &f = e["drag"]["from"], &t = e["drag"]["to"];
    return std::hypot(t[0].get<double>() - f[0].get<double>(), t[1].get<double>() - f[1].get<double>()) >= 2.0;
}
int shotsIn(const json& script) {
    int n = 0;
    for (const json& e : script)
        n += isShot(e);
    return n;
}

// Game time the input needs: its last event plus the two seconds of the loss rule and some slack.
double runLength(const fs::path& input) {
    // Events may come in any order, and one without "t" counts as time 0. A last event at 1 gives
    // 9 seconds; an empty list gives 8.
    double last = 0;
    for (const json& e : readJson(input))
        last = std::max(last, e.value("t", 0.0));
    return last + 8;
}
} // namespace

TEST(Campaign, AtLeastTwentyFourLevelsInThreeWorlds) {
    auto list = levels();
    EXPECT_GE(list.size(), 24u);
    json data = readJson(kAssets + "/data/GameData.json");
    // There may be more records than scenes, but not fewer, because records are looked up by level
    // index.
    EXPECT_GE(data["Levels"].size(), list.size());
    // A backdrop per world of eight: world 1 shows the in-game background, later worlds their own.
    for (size_t i = 0; i < list.size(); ++i) {
        std::string scene = readJson(kAssets + "/scenes/" + list[i]["file"].get<std::string>()).dump();
        // Indices 0 to 7 give world 1, 8 to 15 world 2 and 16 to 23 world 3. Index 24 would give
        // 4, which the min below holds at the third backdrop.
        size_t world = i / 8 + 1;
        SCOPED_TRACE(list[i]["name"].get<std::string>());
        if (world == 1)
            EXPECT_EQ(scene.find("Backgrounds/world"), std::string::npos);
        else
            EXPECT_NE(scene.find("Backgrounds/world" + std::to_string(std::min<size_t>(world, 3))), std::string::npos);
    }
}

TEST(Campaign, WinningInputsWinAndLosingInputsLose) {
    std::string root = (fs::temp_directory_path() / ("quiver-campaign-" + std::to_string(::getpid()))).string();
    struct Play {
        std::string scene, input;
        bool win;
    };
    std::vector<Play> plays;
    for (const json& l : levels()) {
        std::string name = l["name"];
        for (bool win : {true, false}) {
            fs::path input = kAssets + "/solutions/" + name + (win ? ".json" : ".lose.json");
            EXPECT_TRUE(fs::exists(input)) << input;
            if (fs::exists(input)) plays.push_back({name, input.string(), win});
        }
    }
    // Four runs at a time: each is a separate headless process.
    for (size_t at = 0; at < plays.size(); at += 4) {
        std::vector<std::future<json>> runs;
        for (size_t k = at; k < std::min(plays.size(), at + 4); ++k)
            runs.push_back(std::async(std::launch::async, [&, k] {
                const Play& p = plays[k];
                char secs[32];
                std::snprintf(secs, sizeof secs, "%.2f", runLength(p.input));
                return test::runResult("--scene " + p.scene + " --input " + p.input + " --seconds " + secs,
                                       root + "/" + std::to_string(k));
            }));
        for (size_t k = at; k < std::min(plays.size(), at + 4); ++k) {
            json r = runs[k - at].get();
            const Play& p = plays[k];
            SCOPED_TRACE(p.input);
            ASSERT_TRUE(r.is_object());
            EXPECT_EQ(r["scene"], p.scene);
            EXPECT_EQ(r["game"]["gamewin"], p.win) << r.dump();
            EXPECT_EQ(r["game"]["wonPanel"], p.win) << r.dump();
            EXPECT_EQ(r["game"]["lostPanel"], !p.win) << r.dump();
            if (p.win) {
                // The stored winning input is the par solution: three stars are within reach.
                EXPECT_GE(r["game"]["par"].get<int>(), 0) << r.dump();
                EXPECT_EQ(r["game"]["shotsFired"], r["game"]["par"]) << r.dump();
                EXPECT_EQ(r["game"]["shotsFired"].get<int>(), shotsIn(readJson(p.input))) << r.dump();
                EXPECT_EQ(r["game"]["stars"], 3) << r.dump();
            }
        }
    }
    fs::remove_all(root);
}

TEST(Campaign, EveryMechanicAppearsInAtLeastTwoLevels) {
    // What marks a mechanic in a level's scene data (or its record, for the projectiles).
    const std::map<std::string, std::vector<std::string>> marks = {
        {"wall", {"\"Wall\""}},
        {"crate", {"\"Crate"}},
        {"platform", {"\"Platform", "\"Ledge"}},
        {"wheel", {"\"Wheel"}},
        {"fruit", {"\"Fruit Obstacle"}},
        {"arrow shooter", {"Pyxa_ArrowShoot"}},
        {"extra arrows", {"Pyxa_Extraarrows"}},
        {"ally", {"\"template\":\"Ally\""}},
        {"balloon shot", {"record:balloon"}},
        {"hinged balloon", {"\"HingeBaloon\""}},
        {"free balloon", {"\"FreeBaloon\""}},
        {"bomb", {"record:bomb"}},
        {"TNT", {"\"TNT\""}},
        {"blade", {"\"Blade\""}},
        {"spike ball", {"\"SpikeBall\""}},
        {"spikes", {"\"Spikes\""}},
        {"border", {"\"Border\""}},
        {"door", {"\"template\":\"Door\""}},
        {"button", {"\"template\":\"PressureButton\""}},
        {"portal", {"\"PortalPair\""}},
        {"portal switch", {"\"PortalSwitch\""}},
        {"rope", {"\"Rope\""}},
        {"chain", {"\"ChainLink\""}},
        {"coiling", {"\"coilASpeed\"", "\"coilBSpeed\""}},
        {"swipe cut", {"\"SwipeCutter\""}},
        {"way-points", {"Pyxa_WayMovement", "\"MovingPlatform\""}},
        {"periodic mover", {"Pyxa_Movement", "Pyxa_TrignometricMovement"}},
        {"rotator", {"Pyxa_TrignometricRotation", "Pyxa_AutoMoveAndRotate"}},
        {"scaler", {"Pyxa_TrignometricScale"}},
        {"tangent mover", {"Pyxa_tanmove"}},
        {"texture scroller", {"Pyxa_TextureMover"}},
        {"archer facing left", {"\"scale\":[-1,1]"}},
    };
    json data = readJson(kAssets + "/data/GameData.json");
    auto list = levels();
    // Holds level names per mechanic, at most one entry per level, so ten crates in one level
    // still count once.
    std::map<std::string, std::vector<std::string>> seen;
    for (size_t i = 0; i < list.size(); ++i) {
        // dump() writes no spaces, which marks such as "scale":[-1,1] rely on, however the file
        // itself is laid out.
        std::string scene = readJson(kAssets + "/scenes/" + list[i]["file"].get<std::string>()).dump();
        const json& rec = data["Levels"][i];
        for (const auto& [mechanic, keys] : marks)
            for (const std::string& k : keys) {
                // The two "record:" keys are never searched for in the scene; they read the
                // level's record, where an absent count is 0. Other marks are plain substrings:
                // one without a closing quote, like "Crate, also matches longer names such as
                // "Crates".
                bool found = k == "record:balloon" ? rec.value("BaloonForLevel", 0) > 0
                             : k == "record:bomb"  ? rec.value("BombForLevel", 0) > 0
                                                   : scene.find(k) != std::string::npos;
                if (found) {
                    seen[mechanic].push_back(list[i]["name"]);
                    // One matching key is enough. Going on would add a level holding both a
                    // platform and a ledge twice and satisfy the minimum of two by itself.
                    break;
                }
            }
    }
    // Loops over marks rather than seen, so a mechanic found nowhere gets an empty list and is
    // reported with 0 levels.
    for (const auto& [mechanic, keys] : marks)
        EXPECT_GE(seen[mechanic].size(), 2u) << mechanic << " is met in " << seen[mechanic].size() << " level(s)";
}

// Each shot of a level's winning input, turned by whole half-degrees either way with the rest of the
// input kept: the winning angles around it must span the level's window. The search widens on both
// sides at once and stops as soon as the window is shown.
TEST(Campaign, EveryShotOfTheWinningInputHasAWindowAHandCanHit) {
    std::string root = (fs::temp_directory_path() / ("quiver-windows-" + std::to_string(::getpid()))).string();
    auto list = levels();
    auto turned = [](json script, size_t event, double degrees) {
        json& d = script[event]["drag"];
        double fx = d["from"][0], fy = d["from"][1], dx = d["to"][0].get<double>() - fx, dy = d["to"][1].get<double>() - fy;
        double a = degrees * M_PI / 180;
        d["to"] = {fx + dx * std::cos(a) - dy * std::sin(a), fy + dx * std::sin(a) + dy * std::cos(a)};
        return script;
    };
    struct Window {
        std::string level;
        size_t shot;
        double span, required;
    };
    std::vector<std::future<std::vector<Window>>> runs;
    std::vector<Window> all;
    for (size_t i = 0; i < list.size(); ++i) {
        runs.push_back(std::async(std::launch::async, [&, i] {
            std::string name = list[i]["name"];
            fs::path input = kAssets + "/solutions/" + name + ".json";
            json script = readJson(input);
            char secs[32];
            std::snprintf(secs, sizeof secs, "%.2f", runLength(input));
            const double need = requiredWindow(i), step = 0.5;
            std::vector<Window> out;
            int tries = 0;
            for (size_t e = 0; e < script.size(); ++e) {
                if (!isShot(script[e])) continue;
                auto wins = [&](double off) {
                    fs::path f = root + "/" + name + "-" + std::to_string(e) + "-" + std::to_string(++tries) + ".json";
                    fs::create_directories(f.parent_path());
                    std::ofstream(f) << turned(script, e, off).dump();
                    json r = test::runResult("--scene " + name + " --input " + f.string() + " --seconds " + secs,
                                             root + "/data-" + name);
                    return r.is_object() && r["game"]["gamewin"] == true;
                };
                double lo = 0, hi = 0;
                bool up = true, down = true;
                while (hi - lo < need - 1e-9 && (up || down)) {
                    if (up && (up = wins(hi + step))) hi += step;
                    if (hi - lo >= need - 1e-9) break;
                    if (down && (down = wins(lo - step))) lo -= step;
                }
                out.push_back({name, e, hi - lo, need});
            }
            return out;
        }));
        // Four levels at a time, each one headless process after another.
        if (runs.size() == 4 || i + 1 == list.size()) {
            for (auto& r : runs)
                for (const Window& w : r.get())
                    all.push_back(w);
            runs.clear();
        }
    }
    for (const Window& w : all)
        EXPECT_GE(w.span + 1e-9, w.required) << w.level << ": the shot of event " << w.shot << " wins over " << w.span
                                             << " degrees only";
    fs::remove_all(root);
}

// The solver's figure of how hard a level is (measured on its winning input: each action put over the
// whole grid with the rest kept, log2 of one over the share that still wins, summed over the actions)
// never falls from one level to the next within a world, and each world ends harder than it starts.
// The figure is of the winning input as it is stored now.
TEST(Campaign, DifficultyRisesThroughEachWorld) {
    auto list = levels();
    json data = gameData(), figs = figures();
    std::vector<double> d;
    for (size_t i = 0; i < list.size(); ++i) {
        std::string name = list[i]["name"];
        SCOPED_TRACE(name);
        ASSERT_TRUE(figs.contains(name)) << "no figures for " << name << " in solutions/Campaign.json";
        const json& f = figs[name];
        int par = data["Levels"][i].value("Par", 0);
        // The solver finds no way with fewer shots than the par.
        EXPECT_TRUE(f["solved"].get<bool>());
        EXPECT_GE(f["shots"].get<int>(), par);
        ASSERT_TRUE(f.contains("line") && f.contains("difficulty")) << "no measured line for " << name;
        EXPECT_EQ(f["line"]["input"], readJson(kAssets + "/solutions/" + name + ".json"))
            << name << ": the difficulty was measured on another winning input";
        EXPECT_TRUE(f["line"]["wins"].get<bool>());
        d.push_back(f["difficulty"].get<double>());
    }
    for (size_t i = 1; i < d.size(); ++i) {
        if (i % 8 == 0) continue; // a new world starts easy again
        EXPECT_GE(d[i], d[i - 1]) << list[i]["name"] << " is easier than " << list[i - 1]["name"];
    }
    for (size_t w = 0; w + 7 < d.size(); w += 8)
        EXPECT_GT(d[w + 7], d[w]) << "world " << w / 8 + 1 << " ends no harder than it starts";
}

// The winning first shots of two levels (on the solver's lattice, every kind) share less than half of
// the smaller set: no level is won the way another is.
TEST(Campaign, NoTwoLevelsShareHalfTheirWinningFirstShots) {
    auto list = levels();
    json figs = figures();
    std::vector<std::set<std::tuple<std::string, long, long>>> wins(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        std::string name = list[i]["name"];
        ASSERT_TRUE(figs.contains(name)) << name;
        const json& f = figs[name];
        const double aStep = f["lattice"][0], sStep = f["lattice"][1];
        // Runs [kind, strength, first angle, last angle]; points keyed on the lattice (hundredths).
        for (const json& run : f["wins"])
            for (double a = run[2]; a <= run[3].get<double>() + 1e-6; a += aStep)
                wins[i].insert({run[0], std::lround(run[1].get<double>() * 100), std::lround(a * 100)});
        (void)sStep;
    }
    for (size_t i = 0; i < list.size(); ++i)
        for (size_t j = i + 1; j < list.size(); ++j) {
            if (wins[i].empty() || wins[j].empty()) continue;
            size_t shared = 0;
            for (auto& p : wins[i])
                shared += wins[j].count(p);
            size_t smaller = std::min(wins[i].size(), wins[j].size());
            EXPECT_LT(2 * shared, smaller) << list[i]["name"] << " and " << list[j]["name"] << " share " << shared
                                           << " of " << smaller << " winning first shots";
        }
}

// The strength bar over the archer is at least 80 pixels long at full strength in a 1280x720 window.
TEST(Campaign, TheStrengthBarIsLongEnoughToRead) {
    json chr = readJson(kAssets + "/prefabs/Char.json");
    json sprite = readJson(kAssets + "/sprites/Effects/strength_bar.json");
    double barUnits = 0;
    for (const json& c : chr["children"])
        if (c["name"] == "StrengthBar") barUnits = c.value("scale", json{1, 1})[0].get<double>() * 100.0 / sprite["pixelsPerUnit"].get<double>();
    ASSERT_GT(barUnits, 0);
    for (const json& l : levels()) {
        json scene = readJson(kAssets + "/scenes/" + l["file"].get<std::string>());
        double half = 15; // the camera's default
        for (const json& o : scene["objects"])
            for (const json& c : o.value("components", json::array()))
                if (c.value("type", "") == "Camera") half = c.value("orthographicSize", 5.0);
        EXPECT_GE(barUnits * 720.0 / (2 * half), 80.0) << l["name"];
    }
}

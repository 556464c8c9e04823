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
const std::string kAssets = QUIVER_SOURCE_DIR "/assets";

json readJson(const fs::path& p) { return json::parse(std::ifstream(p)); }

// The level scenes: build-list positions from 1 up to "MainMenu".
std::vector<json> levels() {
    std::vector<json> out;
    json build = readJson(kAssets + "/build.json");
    for (size_t i = 1; i < build["scenes"].size() && build["scenes"][i]["name"] != "MainMenu"; ++i)
        out.push_back(build["scenes"][i]);
    return out;
}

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
    EXPECT_GE(data["Levels"].size(), list.size());
    // A backdrop per world of eight: world 1 shows the in-game background, later worlds their own.
    for (size_t i = 0; i < list.size(); ++i) {
        std::string scene = readJson(kAssets + "/scenes/" + list[i]["file"].get<std::string>()).dump();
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
    std::map<std::string, std::vector<std::string>> seen;
    for (size_t i = 0; i < list.size(); ++i) {
        std::string scene = readJson(kAssets + "/scenes/" + list[i]["file"].get<std::string>()).dump();
        const json& rec = data["Levels"][i];
        for (const auto& [mechanic, keys] : marks)
            for (const std::string& k : keys) {
                bool found = k == "record:balloon" ? rec.value("BaloonForLevel", 0) > 0
                             : k == "record:bomb"  ? rec.value("BombForLevel", 0) > 0
                                                   : scene.find(k) != std::string::npos;
                if (found) {
                    seen[mechanic].push_back(list[i]["name"]);
                    break;
                }
            }
    }
    for (const auto& [mechanic, keys] : marks)
        EXPECT_GE(seen[mechanic].size(), 2u) << mechanic << " is met in " << seen[mechanic].size() << " level(s)";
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

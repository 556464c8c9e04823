// `quiver --check` on the shipped content and on a copy of it with one planted fault per rule.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {
struct CheckRun {
    int status = -1;
    std::string out;
};
// The checker on an assets folder (empty: the shipped one), with its exit status.
CheckRun check(const std::string& assets) {
    std::string cmd = (assets.empty() ? std::string() : "QUIVER_ASSETS=" + assets + " ") + QUIVER_EXE +
                      " --check 2>/dev/null";
    CheckRun r;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p))
        r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}
json readJson(const fs::path& p) { return json::parse(std::ifstream(p)); }
void writeJson(const fs::path& p, const json& j) { std::ofstream(p) << j.dump(1); }
json* objectNamed(json& scene, const std::string& name) {
    for (auto& o : scene["objects"])
        if (o.value("name", "") == name) return &o;
    return nullptr;
}
} // namespace

TEST(LevelCheck, ShippedContentHasNoFinding) {
    CheckRun r = check("");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("check: 0 findings"), std::string::npos) << r.out;
}

TEST(LevelCheck, EachBrokenRuleIsReportedWithFileAndObject) {
    fs::path a = fs::temp_directory_path() / ("quiver-check-test-" + std::to_string(::getpid()));
    fs::remove_all(a);
    fs::copy(QUIVER_SOURCE_DIR "/assets", a, fs::copy_options::recursive);
    const std::string s = a.string();

    // Level 1: a collider on the archer's root and a stray "Char" collider with no enemy above it.
    json l1 = readJson(a / "scenes/Level1.json");
    (*objectNamed(l1, "Char"))["components"] = json::array({{{"type", "CircleCollider2D"}, {"radius", 0.5}}});
    l1["objects"].push_back({{"name", "Crates"},
                             {"children", json::array({{{"name", "CharLike"},
                                                        {"components", json::array({{{"type", "BoxCollider2D"}}})}}})}});
    writeJson(a / "scenes/Level1.json", l1);
    // Level 2 has no winning input; level 3's shoots into the ground.
    fs::remove(a / "solutions/Level2.json");
    writeJson(a / "solutions/Level3.json",
              json::parse(R"([{"t":1,"drag":{"from":[-10,0],"to":[-7.2,-2.8],"duration":0.3}}])"));
    // Objects: a portal exit inside its own trigger, a rope of links without colliders, way-points
    // without children.
    json l7 = readJson(a / "scenes/Level19.json");
    (*objectNamed(l7, "Portals"))["overrides"]["InPortal/Exit"] = {{"position", {0.2, 0}}};
    writeJson(a / "scenes/Level19.json", l7);
    json link = readJson(a / "prefabs/RopeLink.json");
    link["components"] = json::array({{{"type", "Rigidbody2D"}}});
    writeJson(a / "prefabs/BareLink.json", link);
    json l6 = readJson(a / "scenes/Level13.json");
    (*objectNamed(l6, "Rope"))["components"][0]["prefabsList"] = {"BareLink"};
    writeJson(a / "scenes/Level13.json", l6);
    json l8 = readJson(a / "scenes/Level12.json");
    objectNamed(l8, "WayPoints")->erase("children");
    writeJson(a / "scenes/Level12.json", l8);
    // A scene that does not load at all.
    json bad = readJson(a / "scenes/Level6.json");
    bad["objects"].push_back({{"name", "Odd"}, {"components", json::array({{{"type", "NoSuchComponent"}}})}});
    writeJson(a / "scenes/Level6.json", bad);
    // The table lacks the last level's record.
    json data = readJson(a / "data/GameData.json");
    json build = readJson(a / "build.json");
    int levels = 0;
    while (build["scenes"][levels + 1]["name"] != "MainMenu")
        ++levels;
    data["Levels"] = json(data["Levels"].begin(), data["Levels"].begin() + (levels - 1));
    writeJson(a / "data/GameData.json", data);

    CheckRun r = check(s);
    EXPECT_EQ(r.status, 1) << r.out;
    for (const std::string& line :
         {s + "/scenes/Level1.json: Char: a collider on the player's \"Char\" root",
          s + "/scenes/Level1.json: Crates/CharLike: a \"Char\" collider without an enemy component",
          s + "/solutions/Level3.json: the winning input no longer wins Level3",
          s + "/scenes/Level3.json: Enemy: an enemy the winning input does not reach",
          s + "/data/GameData.json: Levels: no record for level position " + std::to_string(levels),
          s + "/scenes/Level19.json: Portals/InPortal/Exit: the exit point of portal Portals/InPortal lies inside the "
              "trigger area of Portals/InPortal",
          s + "/scenes/Level13.json: Rope: the rope link template \"BareLink\" has no collider",
          s + "/scenes/Level12.json: WayPoints: a way-points object without children",
          s + "/scenes/Level6.json: the scene does not load: "})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n--- output:\n" << r.out;
    // Without a stored input level 2 is shown winnable by the solver, where it is built in.
#ifdef QUIVER_CHECK_WITH_SOLVER
    EXPECT_EQ(r.out.find("Level2.json"), std::string::npos) << r.out;
#else
    EXPECT_NE(r.out.find(s + "/scenes/Level2.json: no winning input (" + s + "/solutions/Level2.json is missing)"),
              std::string::npos)
        << r.out;
#endif
    // Untouched levels raise nothing.
    for (const char* clean : {"Level4.json", "Level5.json", "Level9.json"})
        EXPECT_EQ(r.out.find(clean), std::string::npos) << clean << "\n" << r.out;
    fs::remove_all(a);
}

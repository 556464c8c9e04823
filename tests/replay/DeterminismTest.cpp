// A won level's replay, played by a fresh engine that loads only that level, repeats every frame of
// the win exactly: the same bodies at the same places and speeds, whatever the frame steps were and
// however the level was reached.
#include "Support.h"
#include "../support/Headless.h"

#include "engine/Random.h"
#include "engine/Time.h"
#include "engine/io/Input.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

// Frame steps a window might give: uneven, between a fast and a slow display's.
std::vector<double> unevenSteps(size_t n) {
    std::vector<double> out;
    for (size_t i = 0; i < n; ++i)
        out.push_back(static_cast<double>(static_cast<float>(0.009 + 0.004 * static_cast<double>((i * 7) % 6))));
    return out;
}

struct Case {
    const char* name;
    const char* start;  // scene the run starts in
    const char* input;  // solution file
    const char* level;  // the level it wins
    bool uneven;
    int width = 1280, height = 720; // the game screen (a window's viewport)
};
// The menus path reaches level 1 from the loading scene: its seed, clock, input and physics are the
// level's own from its load on.
const Case kCases[] = {
    {"FixedSteps", "Level1", "Level1", "Level1", false},
    {"UnevenSteps", "Level1", "Level1", "Level1", true},
    {"UnevenStepsTwoShots", "Level4", "Level4", "Level4", true},
    {"ThroughTheMenus", "", "FromMenu", "Level1", false},
    {"ThroughTheMenusUneven", "", "FromMenu", "Level1", true},
    // A window's viewport of another size: points stay its pixels, and the replay says which screen.
    {"LaptopScreenUneven", "Level4", "Level4", "Level4", true, 1365, 768},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class LevelReplay : public ::testing::TestWithParam<Case> {};

TEST_P(LevelReplay, FreshEngineRepeatsEveryFrame) {
    const Case& c = GetParam();
    eng::RunOptions o = rtest::level(c.start, rtest::solution(c.input));
    if (c.uneven) o.frameTimes = unevenSteps(20000);
    o.screenWidth = c.width;
    o.screenHeight = c.height;
    rtest::Played played = rtest::play(o, c.level);
    ASSERT_FALSE(played.body.empty()) << "the level was not won";

    std::string error;
    auto r = replay::parse(played.body, error);
    ASSERT_TRUE(r) << error;
    EXPECT_EQ(r->scene, c.level);
    EXPECT_EQ(static_cast<size_t>(r->frames), played.trace.size());
    EXPECT_EQ(r->frameTimes.empty(), !c.uneven);
    EXPECT_GE(r->claimed.stars, 1);
    EXPECT_EQ(r->claimed.enemiesLeft, 0);
    EXPECT_EQ(r->screenWidth, c.width);
    EXPECT_EQ(r->screenHeight, c.height);

    eng::RunOptions again = replay::runOptions(*r);
    rtest::Played replayed = rtest::play(again, r->scene);
    ASSERT_EQ(replayed.trace.size(), played.trace.size());
    for (size_t i = 0; i < played.trace.size(); ++i)
        ASSERT_EQ(replayed.trace[i], played.trace[i]) << "frame " << i + 1 << " of " << played.trace.size();
    // The replay wins on its last frame, and says so in the same words.
    EXPECT_EQ(replayed.body, played.body);
}

INSTANTIATE_TEST_SUITE_P(Runs, LevelReplay, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

namespace fs = std::filesystem;

// A scene load starts the scene as a fresh engine would: a seed of its own (which a fresh engine
// seeded with it draws alike), its clock from zero, nothing held from before, queued events kept.
TEST(SceneLoad, StartsTheSceneAsAFreshEngineWould) {
    fs::path dir = fs::temp_directory_path() / ("quiver-scene-load-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const char* n : {"A", "B"})
        std::ofstream(dir / (std::string(n) + ".json")) << "{\"name\":\"" << n << "\",\"objects\":[]}";
    const std::string a = (dir / "A.json").string(), b = (dir / "B.json").string();

    eng::Engine played;
    eng::Random::seed(7);
    played.loadSceneNow(a);
    EXPECT_EQ(played.sceneSeed(), 7u);
    played.runFrames(90);
    (void)eng::Random::value();
    eng::Input::queue({eng::InputEvent::Kind::PointerDown, {5, 5}, {}});
    eng::Input::queue({eng::InputEvent::Kind::KeyDown, {}, "A"});
    played.step(0.013f);
    ASSERT_TRUE(eng::Input::pointerHeld() && eng::Input::key("A"));
    played.loadScene(b);
    eng::Input::queue({eng::InputEvent::Kind::PointerMove, {9, 9}, {}});
    played.step(0.021f);
    const uint64_t seed = played.sceneSeed();
    EXPECT_NE(seed, 7u);
    EXPECT_FALSE(eng::Input::pointerHeld());
    EXPECT_FALSE(eng::Input::key("A"));
    EXPECT_EQ(eng::Input::pointerPosition().x, 9.0f); // the event queued before the load's frame
    EXPECT_EQ(eng::Time::timeSinceLevelLoad(), static_cast<double>(0.021f));
    const float drawn = eng::Random::value();

    eng::Engine fresh;
    eng::Random::seed(seed);
    fresh.loadSceneNow(b);
    eng::Input::queue({eng::InputEvent::Kind::PointerMove, {9, 9}, {}});
    fresh.step(0.021f);
    EXPECT_EQ(eng::Time::timeSinceLevelLoad(), static_cast<double>(0.021f));
    EXPECT_EQ(eng::Random::value(), drawn);
    fs::remove_all(dir);
}

} // namespace

namespace {

// A level played after another on the same engine (its bodies made and destroyed, its contacts
// found) repeats exactly on a fresh engine that loads only it.
TEST(SceneLoad, ALevelAfterAnotherRepeatsOnAFreshEngine) {
    eng::RunOptions o = rtest::level("Level3", rtest::solution("Level3"));
    eng::HeadlessRun run(o);
    eng::Engine& e = run.engine();
    std::string body;
    {
        eng::EngineScope scope(e);
        replay::setWinSink([&](const std::string&, const std::string& b) { body = b; });
    }
    for (int i = 0; i < 3000 && body.empty(); ++i)
        run.step();
    ASSERT_FALSE(body.empty()) << "level 3 was not won";
    body.clear();
    // Level 4 next, its winning input fed at its own clock, on uneven frames.
    eng::ScriptedInput script = eng::ScriptedInput::fromFile(rtest::solution("Level4"));
    std::vector<std::string> trace;
    {
        eng::EngineScope scope(e);
        e.loadScene("Level4");
        double clock = 0;
        const std::vector<double> steps = unevenSteps(4000);
        for (size_t i = 0; i < steps.size() && body.empty(); ++i) {
            const float dt = static_cast<float>(steps[i]);
            ASSERT_FALSE(script.feed(clock + dt));
            e.step(dt);
            clock += dt;
            trace.push_back(rtest::bodyTrace(e));
        }
    }
    ASSERT_FALSE(body.empty()) << "level 4 was not won";
    std::string error;
    auto r = replay::parse(body, error);
    ASSERT_TRUE(r) << error;
    ASSERT_EQ(r->scene, "Level4");
    eng::RunOptions again = replay::runOptions(*r);
    rtest::Played replayed = rtest::play(again, r->scene);
    ASSERT_EQ(replayed.trace.size(), trace.size());
    for (size_t i = 0; i < trace.size(); ++i)
        ASSERT_EQ(replayed.trace[i], trace[i]) << "frame " << i + 1 << " of " << trace.size();
    EXPECT_EQ(replay::verify(body, rtest::thisBuildOn(rtest::assets()), {}).kind, replay::Verdict::Verified);
}

} // namespace

namespace {

// `--record` keeps each frame's step when the steps were uneven, and `--input` plays them again.
TEST(Record, KeepsUnevenFrameStepsThatTheInputReplays) {
    fs::path dir = fs::temp_directory_path() / ("quiver-record-steps-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::vector<double> steps = unevenSteps(400);
    std::ifstream sol(rtest::solution("Level1"));
    nlohmann::json script = {{"frameTimes", steps}, {"events", nlohmann::json::parse(sol)}};
    std::ofstream(dir / "in.json") << script.dump();
    auto run = [&](const std::string& input, const std::string& extra) {
        std::string out = test::runQuiver("--scene Level1 --frames 400 --input " + input + " " + extra,
                                          (dir / "data").string());
        size_t at = out.rfind("RESULT ");
        return at == std::string::npos ? std::string() : out.substr(at);
    };
    const std::string first = run((dir / "in.json").string(), "--record " + (dir / "rec.json").string());
    ASSERT_NE(first.find("\"gamewin\":true"), std::string::npos) << first;
    std::ifstream rec(dir / "rec.json");
    nlohmann::json recorded = nlohmann::json::parse(rec);
    ASSERT_TRUE(recorded.is_object()) << "uneven steps make the object form";
    EXPECT_EQ(recorded["frameTimes"].get<std::vector<double>>(), steps);
    EXPECT_EQ(run((dir / "rec.json").string(), ""), first);
    fs::remove_all(dir);
}

} // namespace

// --record: a run's input written as a script that --input replays to the same result.
#include "../support/Headless.h"
#include "engine/Data.h"
#include "engine/io/Input.h"
#include "engine/io/ScriptedInput.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Checks recording from both ends: the fixture tests run the game with --record and, for the round
// trip, feed the file back through --input, while the InputRecordingTest cases build or parse
// events in memory. The fixture gives each test its own temp directory, named from the process id
// and the test name, and path() places scripts, recordings and data folders inside it.
struct RecordFixture : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("quiver-record-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, and a run that crashed never reached TearDown, so
        // leftovers are cleared first.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    // A fresh data folder for each run, so no run sees what another stored.
    nlohmann::json run(const std::string& args, const std::string& data) {
        return test::runResult(args, path(data));
    }
    // A file that cannot be opened reads as an empty string. Two missing recordings would compare
    // equal, but parsing rec1.json afterwards throws on empty text and still fails the test.
    static std::string read(const std::string& p) {
        std::ifstream in(p);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

// A win that needs the exact aim, played around a pause: a key press, a click on a widget, a drag.
const char* kScript = R"([
  {"t": 0.5, "key": "Escape"},
  {"t": 0.9, "click": "Canvas/PausePanel/ResumeButton"},
  {"t": 1.2, "pointer": "down", "world": [-17, -9.94]},
  {"t": 1.3, "drag": {"from": [-17, -9.94], "to": [-13.4682, -8.0621], "duration": 0.25}},
  {"t": 1.4, "text": "x"}
])";

TEST_F(RecordFixture, RecordingReplaysToTheSameResultAndRecordsItselfAgain) {
    // The temporary stream closes at the end of this statement, so the script is fully on disk
    // before the run opens it.
    std::ofstream(path("script.json")) << kScript;
    std::string common = " --scene Level3 --seconds 6 --seed 7";
    nlohmann::json played =
        run("--input " + path("script.json") + " --record " + path("rec1.json") + common, "d1");
    ASSERT_TRUE(played.is_object());
    // The win makes the later comparison meaningful: two runs that both missed could agree even if
    // the replayed aim had drifted.
    ASSERT_TRUE(played["game"]["gamewin"].get<bool>()) << played.dump();

    nlohmann::json replayed =
        run("--input " + path("rec1.json") + " --record " + path("rec2.json") + common, "d2");
    EXPECT_EQ(played, replayed);
    // Recording the replay gives the same file: every event comes back at the same frame.
    EXPECT_EQ(read(path("rec1.json")), read(path("rec2.json")));

    nlohmann::json rec = nlohmann::json::parse(read(path("rec1.json")));
    ASSERT_TRUE(rec.is_array());
    // The script's Escape entry names no action, yet the recording holds the press as its own
    // "down" half.
    EXPECT_EQ(rec[0]["key"], "Escape");
    EXPECT_EQ(rec[0]["action"], "down");
}

TEST_F(RecordFixture, ARecordingThatCannotBeWrittenFailsTheRun) {
    // With a regular file where a folder is needed, opening blocker/rec.json fails whatever the
    // user's permissions.
    std::ofstream(path("blocker")) << "a file, not a folder";
    std::string out = test::runQuiver("--scene Level1 --frames 5 --record " + path("blocker/rec.json"), path("d"));
    EXPECT_EQ(out.find("RESULT"), std::string::npos) << out;
    // Run again through the shell because the first call yields only the output text, and the exit
    // code is needed here.
    std::string cmd = std::string(QUIVER_EXE) + " --headless --data-dir " + path("d") +
                      " --scene Level1 --frames 5 --record " + path("blocker/rec.json") + " >/dev/null 2>&1";
    int status = std::system(cmd.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST(InputRecordingTest, WindowPointsAreScaledToTheHeadlessScreen) {
    eng::Screen::setSize(2560, 1440);
    eng::InputRecording r;
    r.add(0.25, {eng::InputEvent::Kind::PointerDown, {640, 360}, {}});
    // Scaling uses the screen size at the moment of add(). At 2560x1440 the point (640, 360) is a
    // quarter of the way across, so it becomes (320, 180) on 1280x720; after this change the same
    // point is kept as it is.
    eng::Screen::setSize(1280, 720);
    r.add(0.5, {eng::InputEvent::Kind::PointerUp, {640, 360}, {}});
    ASSERT_EQ(r.events().size(), 2u);
    EXPECT_EQ(r.events()[0]["screen"], nlohmann::json::array({320.0, 180.0}));
    EXPECT_EQ(r.events()[1]["screen"], nlohmann::json::array({640.0, 360.0}));
    EXPECT_EQ(r.events()[0]["t"], 0.25);
}

TEST(InputRecordingTest, KeyHalvesReplayInTheirOwnFrames) {
    // A press and release the device delivered within one frame stay in that frame.
    auto s = eng::ScriptedInput::fromJson(nlohmann::json::parse(R"([
        {"t": 1, "key": "A", "action": "down"}, {"t": 1, "key": "A", "action": "up"}])"),
                                          "in.json");
    ASSERT_EQ(s.steps().size(), 2u);
    EXPECT_EQ(s.steps()[1].kind, eng::ScriptedInput::Step::Kind::KeyUp);
    EXPECT_EQ(s.steps()[1].t, 1.0);
    // A half with an action cannot also carry a hold time, so the parser rejects the pair.
    EXPECT_THROW(eng::ScriptedInput::fromJson(
                     nlohmann::json::parse(R"([{"t": 1, "key": "A", "action": "down", "hold": 1}])"), "in.json"),
                 eng::DataError);
}

TEST(InputRecordingTest, GamepadAndWheelEventsReplayAsRecorded) {
    using K = eng::InputEvent::Kind;
    eng::InputRecording r;
    // The axis move and the press share t = 0.5, so the index checks below also pin that events of
    // equal time keep their recorded order.
    r.add(0.5, {K::PadAxis, {}, "leftx", 0.75f});
    r.add(0.5, {K::PadDown, {}, "a"});
    r.add(0.6, {K::PadUp, {}, "a"});
    r.add(0.7, {K::Wheel, {}, {}, -2});
    auto s = eng::ScriptedInput::fromJson(r.events(), "rec.json");
    using S = eng::ScriptedInput::Step::Kind;
    ASSERT_EQ(s.steps().size(), 4u);
    EXPECT_EQ(s.steps()[0].kind, S::PadAxis);
    EXPECT_EQ(s.steps()[0].value, "leftx");
    EXPECT_FLOAT_EQ(s.steps()[0].amount, 0.75f);
    EXPECT_EQ(s.steps()[1].kind, S::PadDown);
    EXPECT_EQ(s.steps()[2].kind, S::PadUp);
    EXPECT_EQ(s.steps()[3].kind, S::Wheel);
    EXPECT_FLOAT_EQ(s.steps()[3].amount, -2);
}

} // namespace

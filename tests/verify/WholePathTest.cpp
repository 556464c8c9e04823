// The whole path of a win, every process real: the game played headless on each shipped level's
// winning input sends its replay from its outbox to quiver-scores, quiver-verify plays it, and the
// board shows the level's stars.
#include "VerifyFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace vt;

// `quiver --headless` on one data folder (one device), sending to the stack's service.
struct Game {
    svc::Proc proc;
    bool run(Stack& s, const std::string& dataDir, std::vector<std::string> args) {
        // The service's address, and the outbox's sender from the first frame of a run started at a level.
        std::string base = "http://127.0.0.1:" + std::to_string(s.scores.port);
        std::string settings = s.dir + "/game-settings.json";
        std::ofstream(settings) << nlohmann::json{{"scoreService", {{"baseUrl", base}, {"probeUrl", base + "/health"}}},
                                                  {"replayOutbox", {{"startWithEngine", true}}}}
                                       .dump();
        std::vector<std::string> argv{QUIVER_EXE, "--headless", "--data-dir", dataDir, "--settings", settings, "--log-level", "warn"};
        argv.insert(argv.end(), args.begin(), args.end());
        return proc.start(argv, {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"});
    }
    // The RESULT line's game object once the run ended.
    nlohmann::json result(double seconds = 120) {
        std::string out = proc.rest(0, seconds);
        auto at = out.rfind("RESULT ");
        if (at == std::string::npos) return {};
        auto j = nlohmann::json::parse(out.substr(at + 7, out.find('\n', at) - at - 7), nullptr, false);
        return j.is_discarded() ? nlohmann::json{} : j.value("game", nlohmann::json::object());
    }
};

// A device id of our choosing, so the board can be asked about it.
std::string seedDevice(const std::string& dataDir, const std::string& id) {
    std::filesystem::create_directories(dataDir);
    std::ofstream(dataDir + "/device-id") << id;
    return id;
}

TEST(WholePath, EveryShippedLevelWonHeadlessReachesTheBoardWithItsStars) {
    Stack s("whole");
    ASSERT_TRUE(s.start());
    ASSERT_TRUE(s.startVerifier({"--workers", "4"}));
    const std::string data = s.dir + "/game";
    const std::string device = seedDevice(data, "0123456789abcdef0123456789abcdef");
    std::map<std::string, int> shown;
    int total = 0;
    for (const auto& level : levels()) {
        Game g;
        ASSERT_TRUE(g.run(s, data, {"--scene", level, "--input", assets() + "/solutions/" + level + ".json", "--seconds", "40"}));
        auto game = g.result();
        ASSERT_EQ(g.proc.wait(30), 0) << level;
        ASSERT_TRUE(game.value("gamewin", false)) << level << " was not won headless";
        shown[level] = game["stars"].get<int>();
        total += shown[level];
    }
    // A headless run outpaces its own requests: what it has not sent yet goes at the next start, so
    // the last wins go out from one more run paced to the clock.
    Game flush;
    ASSERT_TRUE(flush.run(s, data, {"--scene", "Level1", "--realtime", "--seconds", "4"}));
    flush.result(30);
    // Every win is on the board, verified, with the stars the game showed.
    std::map<std::string, int> board;
    auto end = Clock::now() + 60s;
    while (Clock::now() < end && (board = s.levelStars(device)).size() < shown.size())
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(board, shown);
    // The game's own board request carries the verified total in the device's row.
    auto r = s.get("/api/services/userscore?deviceid=" + device + "&gameid=" + kGame + "&score=0&name=x&modeid=35&hash=" +
                   scores::scoreHash(svc::hashKey(), 0) + "&t=0.5");
    ASSERT_EQ(r.status, 200) << r.body;
    auto j = svc::unwrap(r.body);
    int mine = -1;
    for (const auto& row : j["data"])
        if (row.value("me", false)) mine = row["score"].get<int>();
    EXPECT_EQ(mine, total) << r.body;
    EXPECT_EQ(s.verifier.rest(1, 0.2).find("worker died"), std::string::npos);
}

} // namespace

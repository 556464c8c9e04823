// The `quiver` executable, headless and paced to the wall clock, against a real score service: the
// board arrives within a second of play and the own row's best score is on disk afterwards.
#include "engine/Engine.h"
#include "OnlineFixture.h"
#include "ScoreService.h"
#include "storage/PlayerPrefsController.h"

#include <fstream>

namespace {

TEST(RealtimeRunTest, AHeadlessRealtimeRunLoadsTheBoardAndKeepsTheBestScore) {
    std::string dir = test::freshDir("realtime");
    std::string data = dir + "/data";
    std::filesystem::create_directories(data);
    const std::string device = "0123456789abcdef0123456789abcdef";
    std::ofstream(data + "/device-id") << device;

    test::ScoreService service;
    ASSERT_TRUE(service.start(dir + "/scores.sqlite3", {"--board", "posted"})); // ranks what the requests carry
    eng::Settings shipped;
    shipped.loadFile(std::string(QUIVER_SOURCE_DIR) + "/assets/settings.json");
    std::string key = shipped.getString("cipher.hashKey");
    httplib::Client c("127.0.0.1", service.port);
    httplib::Params p{{"deviceid", device}, {"gameid", "33"}, {"score", "40"},
                      {"name", "Guest"},    {"modeid", "35"}, {"hash", scores::scoreHash(key, 40)}};
    ASSERT_EQ(c.Get("/api/services/userscore", p, {})->status, 200);

    ::setenv("QUIVER_SETTING_scoreService__baseUrl", service.base().c_str(), 1);
    test::Child game;
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(game.start({QUIVER_EXE, "--headless", "--realtime", "--scene",
                            std::string(QUIVER_TEST_DATA) + "/online/fixtures/Leaderboard.json", "--seconds", "1",
                            "--data-dir", data}));
    ::unsetenv("QUIVER_SETTING_scoreService__baseUrl");
    std::string out, line;
    while (!(line = game.readLine()).empty())
        out += line;
    EXPECT_EQ(WEXITSTATUS(game.wait()), 0) << out;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(wall, 0.9) << "one second of game time took less than that on the wall clock";
    EXPECT_NE(out.find("Leaderboard: Loading data..."), std::string::npos) << out;
    EXPECT_NE(out.find("/api/services/userscore?deviceid=" + device), std::string::npos) << out;
    EXPECT_EQ(out.find("Data error!"), std::string::npos) << out;
    EXPECT_NE(out.find("RESULT "), std::string::npos) << out;

    eng::Engine reader; // reads the run's store, as the game's next start would
    eng::Settings::get() = shipped;
    eng::PrefsStore::global().open(data);
    EXPECT_EQ(PlayerPrefsController::GetStringData("BEST_SCORE", ""), "40");
    eng::PrefsStore::global().close();
    service.child.stop();
    std::filesystem::remove_all(dir);
}

} // namespace

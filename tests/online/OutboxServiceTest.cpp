// The outbox against a real quiver-scores: a headless win of Level1 made while the service is down
// is kept, reaches the service at the next start, and is never sent again.
#include "OutboxFixture.h"
#include "engine/Runner.h"

#include <fstream>
#include <regex>

namespace {

struct OutboxServiceTest : ::testing::Test {
    std::string dir = test::freshDir("outbox-service");
    void TearDown() override { std::filesystem::remove_all(dir); }

    // A run of the game on the shared data folder, pointed at base, sending from its first frame.
    std::unique_ptr<eng::HeadlessRun> game(const std::string& base, bool playLevel1) {
        const std::string settings = dir + "/settings.json";
        std::ofstream(settings) << nlohmann::json{{"scoreService", {{"baseUrl", base}}},
                                                  {"replayOutbox", {{"startWithEngine", true}}}}.dump();
        eng::RunOptions o;
        o.scene = "Level1";
        if (playLevel1) o.inputFile = std::string(QUIVER_SOURCE_DIR) + "/assets/solutions/Level1.json";
        o.settingsFile = settings;
        o.dataDir = dir + "/game";
        o.environmentSettings = false;
        return std::make_unique<eng::HeadlessRun>(o);
    }
    std::vector<ReplayOutbox::Entry> kept() { return ReplayOutbox(dir + "/game/replays", {}).entries(); }
    // Steps the run (paced a little, so replies can arrive) until pred holds or the time is up.
    static bool stepUntil(eng::HeadlessRun& run, const std::function<bool()>& pred, double seconds = 20) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            run.step();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return true;
    }
    // A counter of the service's metrics for game 33 (0 when it is not listed).
    static long metric(int port, const std::string& name) {
        httplib::Client c("127.0.0.1", port);
        auto r = c.Get("/metrics");
        if (!r || r->status != 200) return -1;
        std::regex line("^" + name + "\\{game=\"33\"\\} ([0-9]+)");
        std::istringstream in(r->body);
        for (std::string l; std::getline(in, l);)
            if (std::smatch m; std::regex_search(l, m, line)) return std::stol(m[1]);
        return 0;
    }
};

TEST_F(OutboxServiceTest, AWinMadeOfflineReachesTheServiceAtTheNextStartOnce) {
    // Offline: the win is kept.
    {
        auto run = game("http://127.0.0.1:" + std::to_string(test::freeLoopbackPort()), true);
        ASSERT_TRUE(stepUntil(*run, [&] { return run->result()["game"].value("gamewin", false) && !kept().empty(); }));
        ASSERT_TRUE(stepUntil(*run, [&] { return ReplayOutboxSender::current()->failures() >= 1; }));
    }
    auto entries = kept();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].scene, "Level1");

    // The service up, the game started again: sent, acknowledged, gone.
    test::ScoreService service;
    ASSERT_TRUE(service.start(dir + "/scores.sqlite3"));
    {
        auto run = game(service.base(), false);
        ASSERT_TRUE(stepUntil(*run, [&] { return kept().empty(); }));
    }
    EXPECT_EQ(metric(service.port, "quiver_scores_replays_received_total"), 1);
    EXPECT_EQ(metric(service.port, "quiver_scores_replays_queued_total"), 1);
    // The service knows it by the id the game kept it under.
    {
        httplib::Client c("127.0.0.1", service.port);
        std::ifstream in(std::string(QUIVER_SOURCE_DIR) + "/assets/settings.json");
        const std::string key = nlohmann::json::parse(in)["cipher"]["hashKey"];
        auto r = c.Post("/api/services/replay?deviceid=x&gameid=33&hash=" +
                            test::digestHex(EVP_md5(), key + entries[0].body) + "&t=0.5",
                        entries[0].body, "application/json");
        ASSERT_TRUE(r);
        EXPECT_EQ(nlohmann::json::parse(r->body)["id"], entries[0].id);
    }

    // A third start sends nothing.
    {
        auto run = game(service.base(), false);
        for (int i = 0; i < 120; ++i)
            run->step();
        EXPECT_TRUE(ReplayOutboxSender::current()->idle());
    }
    EXPECT_EQ(metric(service.port, "quiver_scores_replays_received_total"), 2); // the test's own repeat only

    // A win made with the service up is acknowledged in the same run (the same input and seed make
    // the same replay: the service answers with the id it already has).
    {
        auto run = game(service.base(), true);
        ASSERT_TRUE(stepUntil(*run, [&] {
            return run->result()["game"].value("gamewin", false) &&
                   metric(service.port, "quiver_scores_replays_received_total") == 3 && kept().empty();
        }));
    }
    EXPECT_EQ(metric(service.port, "quiver_scores_replays_queued_total"), 1);
}

} // namespace

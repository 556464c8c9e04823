// The `quiver` executable from build position 0: with the local score service serving a mediation
// file (paced to the wall clock, as in play), without the service, and on the next start with a cache.
#include "../online/OnlineFixture.h"
#include "../support/Headless.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const std::string kFixtures = std::string(QUIVER_TEST_DATA) + "/ads/fixtures/";

struct RunLog {
    std::vector<std::string> lines;
    double wallSeconds = 0;
    int at(const std::string& prefix, int from = 0) const { return test::lineAt(lines, prefix, from); }
    int count(const std::string& prefix) const { return test::lineCount(lines, prefix); }
    std::string text() const {
        std::string t;
        for (auto& l : lines)
            t += l + "\n";
        return t;
    }
    // The time of the "Open MainMenu after S s" line; -1 when there is none.
    double menuOpenedAfter() const {
        int i = at("Open MainMenu after ");
        return i < 0 ? -1 : std::stod(lines[i].substr(20));
    }
};

struct FirstSceneRun : ::testing::Test {
    std::string dir, data;
    void SetUp() override {
        dir = test::freshDir("firstscene");
        data = dir + "/data";
        std::filesystem::create_directories(data);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    bool cached(const char* file) const { return std::filesystem::exists(data + "/" + file); }

    // A headless run from position 0 against the service at `base` (probe and configuration).
    RunLog play(const std::string& base, const std::string& args) {
        std::string env = "QUIVER_SETTING_scoreService__baseUrl=" + base +
                          " QUIVER_SETTING_scoreService__probeUrl=" + base + "/health QUIVER_SETTING_ads__showSeconds=0.5";
        auto t0 = std::chrono::steady_clock::now();
        RunLog r{test::runLines(env, args, data)};
        r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return r;
    }
};

} // namespace

TEST_F(FirstSceneRun, WithTheServiceTheConfigurationAppliesAndTheFifthGameOverShowsAnInterstitial) {
    test::ScoreService service;
    ASSERT_TRUE(service.start(dir + "/scores.sqlite3", {"--mediation", kFixtures + "Mediation.json"}));
    RunLog r = play(service.base(), "--realtime --input " + kFixtures + "FromMenuFiveLosses.json --seconds 38");
    EXPECT_GE(r.wallSeconds, 37.0) << "paced to the wall clock";
    int setIds = r.at("Set ID Ads");
    int menu = r.at("Open MainMenu after ");
    ASSERT_GE(setIds, 0) << r.text();
    EXPECT_GE(r.at("Connection True"), 0) << r.text();
    EXPECT_EQ(r.at("5 Starter ID Mode"), setIds + 1); // the active network from the reply: MOG
    EXPECT_EQ(r.count("Invalid Id Adx reward: too-short"), 1);
    EXPECT_GT(menu, setIds) << "the reply came within the loading time";
    EXPECT_GE(r.menuOpenedAfter(), 5.0);
    EXPECT_LT(r.menuOpenedAfter(), 5.1); // the first frame past the loading time
    EXPECT_EQ(r.count("Ads: Call Load inter MOG id:/123456789/222222222222222"), r.count("Ads: Call Load inter"));

    int endGame = r.at("Ads EndGame | 100 = True [");
    ASSERT_GT(endGame, menu) << r.text();
    int shown = r.at("[ads sdk] MOG Interstitial shown", endGame);
    EXPECT_GT(shown, endGame);
    EXPECT_GT(r.at("[ads sdk] MOG Interstitial closed", shown), shown) << r.text();
    EXPECT_EQ(r.count("[ads sdk] MOG Interstitial shown"), 1);
    EXPECT_NE(r.lines.back().find("\"lostPanel\":true"), std::string::npos) << r.lines.back();
    EXPECT_TRUE(cached("AdsConfigIDAds.dat"));
    EXPECT_TRUE(cached("AdsConfigShowRate.dat"));
    service.child.stop();

    // The next start, with a service that has no configuration to give: the cached tables.
    test::ScoreService empty;
    ASSERT_TRUE(empty.start(dir + "/scores.sqlite3"));
    RunLog next = play(empty.base(), "--realtime --seconds 1.5");
    EXPECT_EQ(next.count("No config"), 1) << next.text();
    EXPECT_EQ(next.count("Show rates from the cache"), 1);
    EXPECT_EQ(next.count("Ad ids from the cache"), 1);
    EXPECT_EQ(next.count("0 Starter ID Mode"), 1); // the preferred network is not cached
    EXPECT_GE(next.at("Ads: Call Load inter Admob id:ca-app-pub-1111111111111111/3333333333"), 0) << next.text();
}

TEST_F(FirstSceneRun, WithoutTheServiceTheDefaultsApplyAndNothingIsCached) {
    std::string nobody = "http://127.0.0.1:" + std::to_string(test::freeLoopbackPort());
    RunLog r = play(nobody, "--seconds 5.5");
    EXPECT_EQ(r.count("Connection False"), 1) << r.text();
    EXPECT_EQ(r.count("No config"), 1);
    EXPECT_EQ(r.count("Default show rates"), 1);
    EXPECT_EQ(r.count("Default ad ids"), 1);
    EXPECT_GT(r.at("Open MainMenu after "), r.at("No config"));
    EXPECT_NE(r.lines.back().find("\"scene\":\"MainMenu\""), std::string::npos) << r.lines.back();
    EXPECT_FALSE(cached("AdsConfigIDAds.dat"));
    EXPECT_FALSE(cached("AdsConfigShowRate.dat"));
}

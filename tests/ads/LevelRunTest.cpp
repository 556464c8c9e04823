// A level played headless with the ad services included and the first two networks set to fail:
// the interstitials fail over to the third network, and the fifth lost game shows and closes one.
#include "../support/Headless.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {
std::vector<std::string> runLines(const std::string& env, const std::string& args) {
    std::string data =
        (std::filesystem::temp_directory_path() / ("quiver-adsrun-" + std::to_string(::getpid()))).string();
    auto lines = test::runLines(env, args, data);
    std::filesystem::remove_all(data);
    return lines;
}
int at(const std::vector<std::string>& lines, const std::string& prefix, int from = 0) {
    return test::lineAt(lines, prefix, from);
}
int count(const std::vector<std::string>& lines, const std::string& prefix) { return test::lineCount(lines, prefix); }
} // namespace

TEST(AdsLevelRun, FailoverToTheThirdNetworkAndAnInterstitialAtTheFifthLoss) {
    std::string fixtures = QUIVER_TEST_DATA; // appended: GCC 12 warns falsely on a + chain here
    fixtures += "/ads/fixtures/";
    // No connectivity probe: the services stay online without a score service.
    std::string env = "QUIVER_SETTING_ads__admob__inter__fill=false QUIVER_SETTING_ads__adx__inter__fill=false "
                      "QUIVER_SETTING_scoreService__probeUrl=";
    // Four rounds of three wasted arrows and a restart, then a fifth: lost at 28.8 s.
    std::string args = "--scene " + fixtures + "Level1WithAds.json --input " + fixtures + "FiveLosses.json";

    auto before = runLines(env, args + " --seconds 28.5");
    EXPECT_EQ(count(before, "[ads sdk] MOG Interstitial shown"), 0);
    EXPECT_EQ(count(before, "EndgameAds"), 0);

    auto l = runLines(env, args + " --seconds 32");
    int a = at(l, "Ads: Callback Inter Admob load failed! No fill");
    int b = at(l, "Ads: Call Load inter Adx id:", a);
    int c = at(l, "Ads: Callback Inter Adx load failed! No fill", b);
    int d = at(l, "Ads: Call Load inter MOG id:", c);
    int e = at(l, "Ads: Callback Inter MOG load Successed!", d);
    ASSERT_GE(a, 0);
    EXPECT_TRUE(b > a && c > b && d > c && e > d) << a << " " << b << " " << c << " " << d << " " << e;
    int shown = at(l, "Ads: Show Inter MOG true!", e);
    ASSERT_GT(shown, e);
    EXPECT_EQ(at(l, "[ads sdk] MOG Interstitial shown"), shown + 1);
    EXPECT_EQ(at(l, "EndgameAds"), shown + 2);
    EXPECT_GT(at(l, "[ads sdk] MOG Interstitial closed"), shown);
    EXPECT_EQ(count(l, "[ads sdk] MOG Interstitial shown"), 1);
    EXPECT_GE(at(l, "RESULT {"), 0);
    EXPECT_NE(l.back().find("\"lostPanel\":true"), std::string::npos) << l.back();
}

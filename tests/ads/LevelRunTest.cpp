// A level played headless with the ad services included and the first two networks set to fail:
// the interstitials fail over to the third network, and the fifth lost game shows and closes one.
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
    std::string cmd = env + " " + std::string(QUIVER_EXE) + " --headless --data-dir " + data + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p))
        out.append(buf, n);
    pclose(p);
    std::filesystem::remove_all(data);
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}
// Position of the first line starting with `prefix` at or after `from`; -1 when none.
int at(const std::vector<std::string>& lines, const std::string& prefix, int from = 0) {
    for (size_t i = static_cast<size_t>(from); i < lines.size(); ++i)
        if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    return -1;
}
int count(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    for (auto& l : lines)
        n += l.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}
} // namespace

TEST(AdsLevelRun, FailoverToTheThirdNetworkAndAnInterstitialAtTheFifthLoss) {
    std::string fixtures = QUIVER_TEST_DATA; // appended: GCC 12 warns falsely on a + chain here
    fixtures += "/ads/fixtures/";
    std::string env = "QUIVER_SETTING_ads__admob__inter__fill=false QUIVER_SETTING_ads__adx__inter__fill=false";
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

// The `quiver` executable from build position 0: with the local score service serving a mediation
// file (paced to the wall clock, as in play), without the service, and on the next start with a cache.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string kFixtures = std::string(QUIVER_TEST_DATA) + "/ads/fixtures/";

// quiver-scores on a port it picks itself; stopped with the object.
struct ScoreService {
    pid_t pid = -1;
    int port = 0;
    explicit ScoreService(const std::string& dir, const std::string& mediation = "") {
        int p[2];
        if (::pipe(p) != 0) return;
        std::vector<std::string> argv = {QUIVER_SCORES_EXE, "--port", "0", "--threads", "2", "--db", dir + "/scores.sqlite3"};
        if (!mediation.empty()) argv.insert(argv.end(), {"--mediation", mediation});
        pid = ::fork();
        if (pid == 0) {
            ::dup2(p[1], 1);
            ::close(p[0]);
            ::close(p[1]);
            std::vector<char*> args;
            for (auto& a : argv)
                args.push_back(a.data());
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(p[1]);
        FILE* out = ::fdopen(p[0], "r");
        char line[256];
        const std::string ready = "quiver-scores: listening on 127.0.0.1:";
        while (out && std::fgets(line, sizeof line, out))
            if (std::string(line).rfind(ready, 0) == 0) {
                port = std::atoi(line + ready.size());
                break;
            }
        if (out) std::fclose(out);
    }
    ~ScoreService() { stop(); }
    void stop() {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }
};

struct RunLog {
    std::vector<std::string> lines;
    double wallSeconds = 0;
    int at(const std::string& prefix, int from = 0) const {
        for (size_t i = static_cast<size_t>(std::max(from, 0)); i < lines.size(); ++i)
            if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
        return -1;
    }
    int count(const std::string& prefix) const {
        int n = 0;
        for (auto& l : lines)
            n += l.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    std::string text() const {
        std::string t;
        for (auto& l : lines)
            t += l + "\n";
        return t;
    }
};

// A headless run from position 0 against the service at `base` (probe and configuration).
RunLog play(const std::string& base, const std::string& data, const std::string& args) {
    std::string env = "QUIVER_SETTING_scoreService__baseUrl=" + base + "/ QUIVER_SETTING_scoreService__probeUrl=" +
                      base + "/health QUIVER_SETTING_ads__showSeconds=0.5 ";
    std::string cmd = env + QUIVER_EXE + " --headless --data-dir " + data + " " + args + " 2>&1";
    auto t0 = std::chrono::steady_clock::now();
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p))
        out.append(buf, n);
    pclose(p);
    RunLog r;
    r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);)
        r.lines.push_back(l);
    return r;
}

struct FirstSceneRun : ::testing::Test {
    std::string dir, data;
    void SetUp() override {
        dir = (std::filesystem::temp_directory_path() /
               ("quiver-firstscene-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                  .string();
        std::filesystem::remove_all(dir);
        data = dir + "/data";
        std::filesystem::create_directories(data);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    bool cached(const char* file) const { return std::filesystem::exists(data + "/" + file); }
    // The time of the "Open MainMenu after S s" line; -1 when there is none.
    static double menuOpenedAfter(const RunLog& r) {
        int i = r.at("Open MainMenu after ");
        return i < 0 ? -1 : std::stod(r.lines[i].substr(20));
    }
};

} // namespace

TEST_F(FirstSceneRun, WithTheServiceTheConfigurationAppliesAndTheFifthGameOverShowsAnInterstitial) {
    ScoreService service(dir, kFixtures + "Mediation.json");
    ASSERT_GT(service.port, 0);
    RunLog r = play(service.base(), data, "--realtime --input " + kFixtures + "FromMenuFiveLosses.json --seconds 38");
    EXPECT_GE(r.wallSeconds, 37.0) << "paced to the wall clock";
    int connection = r.at("Connection True");
    int setIds = r.at("Set ID Ads");
    int menu = r.at("Open MainMenu after ");
    ASSERT_GE(setIds, 0) << r.text();
    EXPECT_GE(connection, 0) << r.text();
    EXPECT_EQ(r.at("5 Starter ID Mode"), setIds + 1); // the active network from the reply: MOG
    EXPECT_EQ(r.count("Invalid Id Adx reward: too-short"), 1);
    EXPECT_GT(menu, setIds) << "the reply came within the loading time";
    EXPECT_GE(menuOpenedAfter(r), 5.0);
    EXPECT_LT(menuOpenedAfter(r), 5.1); // the first frame past the loading time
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

    // The next start, with a service that has no configuration to give: the cached tables.
    ScoreService empty(dir);
    ASSERT_GT(empty.port, 0);
    RunLog next = play(empty.base(), data, "--realtime --seconds 1.5");
    EXPECT_EQ(next.count("No config"), 1) << next.text();
    EXPECT_EQ(next.count("Show rates from the cache"), 1);
    EXPECT_EQ(next.count("Ad ids from the cache"), 1);
    EXPECT_EQ(next.count("0 Starter ID Mode"), 1); // the preferred network is not cached
    EXPECT_GE(next.at("Ads: Call Load inter Admob id:ca-app-pub-1111111111111111/3333333333"), 0) << next.text();
}

TEST_F(FirstSceneRun, WithoutTheServiceTheDefaultsApplyAndNothingIsCached) {
    ScoreService gone(dir);
    ASSERT_GT(gone.port, 0);
    std::string base = gone.base();
    gone.stop(); // a port where nothing listens
    RunLog r = play(base, data, "--seconds 5.5");
    EXPECT_EQ(r.count("Connection False"), 1) << r.text();
    EXPECT_EQ(r.count("No config"), 1);
    EXPECT_EQ(r.count("Default show rates"), 1);
    EXPECT_EQ(r.count("Default ad ids"), 1);
    EXPECT_GT(r.at("Open MainMenu after "), r.at("No config"));
    EXPECT_NE(r.lines.back().find("\"scene\":\"MainMenu\""), std::string::npos) << r.lines.back();
    EXPECT_FALSE(cached("AdsConfigIDAds.dat"));
    EXPECT_FALSE(cached("AdsConfigShowRate.dat"));
}

// The board page in a real browser: headless Chromium (fresh profile, loopback only, bounded time)
// against a quiver-scores whose SQLite board was seeded through the store beforehand, hostile and
// non-ASCII names included. --dump-dom prints the document after its scripts would have run.
#include "../online/OnlineFixture.h"
#include "BoardPage.h"

#include <fcntl.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/prctl.h>

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// More than one page of 100, so the second page has 30 rows and is the last.
constexpr int kDevices = 130;
const std::string kGame = "33";

// Wall-clock time, because the store keeps times since the epoch. Clock above is steady and serves
// only to bound how long a child may run.
int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string device(int i) { return "page-device-" + std::to_string(i); }

// Names the store may hold (some longer than the service now accepts): markup, quotes, scripts,
// entities and text in other scripts and directions.
std::string nameOf(int i) {
    // Index i ends up at rank i + 1, so 104 and 110 put a hostile and a non-ASCII name on the
    // second page as well. Index 13 has no name at all and is shown as a guest.
    static const std::map<int, std::string> special{
        {1, "<script>document.title='pwned'</script>"},
        {2, "\"><img src=x onerror=alert(1)>"},
        {3, "'><svg onload=document.title='pwned'>"},
        {4, "Zoë Ångström"},
        {6, "Лучница ★"},
        {8, "رامي السهام"},
        {110, "弓道の達人 🏹"},
        {11, "&amp; <b>bold</b>"},
        {13, ""},
        {104, "<img src=x onerror=alert(2)>"},
    };
    auto it = special.find(i);
    return it != special.end() ? it->second : "Player " + std::to_string(i);
}

// Device i's verified all-time stars: never rising with i, equal in threes (ties go to who
// reached the total first: the seeding order).
int starsOf(int i) { return std::max(1, 45 - i / 3); }

// Stars per level: full levels of 3, then the rest.
std::vector<int> levelsOf(int i) {
    // Device 50, for example, has 45 - 50 / 3 = 29 stars, which makes nine levels of 3 and a tenth
    // of 2. Device 0 has 45, which is fifteen full levels and no remainder.
    std::vector<int> l(size_t(starsOf(i) / 3), 3);
    if (starsOf(i) % 3) l.push_back(starsOf(i) % 3);
    return l;
}

// This week's replays (device, level, stars), in order: all of a level the device already has at
// least those stars on, so the all-time board stays as it is.
const std::vector<std::tuple<int, int, int>> kWeek{{7, 1, 3}, {7, 2, 3}, {40, 1, 3}, {3, 1, 3}, {90, 1, 2}};
// The weekly board they make: (device, stars), best first, ties by who reached it first.
const std::vector<std::pair<int, int>> kWeekBoard{{7, 6}, {40, 3}, {3, 3}, {90, 2}};

// One replay through the queue: stored, taken, verified.
void verify(scores::Store& store, int i, int level, int stars, int64_t at, const std::string& tag) {
    // The tag keeps this week's body different from the one seeded a month ago for the same device
    // and level.
    std::string body =
        json{{"device", device(i)}, {"scene", "Level" + std::to_string(level)}, {"tag", tag}}.dump();
    auto put = store.putReplay(kGame, device(i), body, {});
    ASSERT_TRUE(put.ok()) << put.error;
    auto taken = store.takeReplay(kGame, "seeder", 60000, 0);
    ASSERT_TRUE(taken.ok() && taken.value) << taken.error;
    // The queue must be empty before each call, or the replay taken could be another one and the
    // verdict would go to the wrong device.
    ASSERT_EQ(taken.value->id, put.value);
    scores::ReplayVerdict v{"verified", stars, "", "Level" + std::to_string(level), "seed-build"};
    // `at` is the time the stars count from. It decides ties and whether the replay belongs to
    // this week.
    auto done = store.finishReplay(*taken.value, v, at);
    ASSERT_TRUE(done.ok()) << done.error;
}

// A finished child's standard output; nullopt when it failed or outlived its time (then killed).
std::optional<std::string> runFor(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                  const std::string& dir, double seconds) {
    // Output goes to files, not pipes: the parent only polls and reads nothing until the end, so a
    // child with a large document would block on a full pipe. The files are truncated by each run,
    // so two runs must not share a directory at the same time.
    std::string out = dir + "/stdout", err = dir + "/stderr";
    pid_t pid = ::fork();
    // The child asks to be killed when its parent dies, so an aborted test leaves no browser
    // behind. _exit is reached only if the exec fails. It skips the exit handlers and buffers
    // copied from the test process, and the parent sees 127 as a failure.
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        // putenv keeps the pointer it is given, which is fine here as `env` lives until the exec.
        // The variables are added to the inherited ones, so PATH is still there for execvp.
        for (auto& e : env)
            ::putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        // execvp finds the end of the arguments by this null pointer.
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    int st = 0;
    // With WNOHANG, 0 means still running, so the loop looks every 20 ms until the child ends or
    // its time is up. After the kill a blocking wait collects the child, so that no zombie
    // remains.
    while (::waitpid(pid, &st, WNOHANG) == 0) {
        if (Clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &st, 0);
            // ADD_FAILURE and not ASSERT, which can only be used in a function that returns void.
            // The test is marked as failed here, so callers need not report it again.
            ADD_FAILURE() << argv[0] << " took more than " << seconds << " s";
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream in(out, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    // A child ended by a signal has no exit status, so both conditions are needed. What it wrote
    // to standard error is added to the failure, as the directory is removed after the test.
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) {
        std::ifstream e(err);
        std::stringstream es;
        es << e.rdbuf();
        ADD_FAILURE() << argv[0] << " ended with status " << st << ":\n" << es.str();
        return std::nullopt;
    }
    return ss.str();
}

// Looks through PATH as execvp will, so a missing browser is reported by name before any test
// tries to start it.
bool onPath(const std::string& exe) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin");
    for (std::string d; std::getline(dirs, d, ':');)
        if (::access((d + "/" + exe).c_str(), X_OK) == 0) return true;
    return false;
}

// Headless Chromium with a profile of its own that resolves no name and reaches no host but the
// loopback service: every background service, update, sync and report off.
class Browser {
  public:
    explicit Browser(std::string dir) : dir_(std::move(dir)) {}
    std::optional<std::string> dumpDom(const std::string& url) { return run({"--dump-dom", url}); }
    // Needs both a clean exit and the file itself. The window size is fixed so that the picture
    // has the same dimensions on each run.
    bool screenshot(const std::string& url, const std::string& png) {
        return run({"--screenshot=" + png, "--window-size=1000,1250", "--hide-scrollbars", url})
                   .has_value() &&
               std::filesystem::exists(png);
    }

  private:
    // The caller's arguments go last, with the URL at the very end. The resolver rule makes every
    // host name fail except the loopback address. The browser's own timeout of 20 s is shorter
    // than the 60 s given to runFor, so a slow page should end there before the process is killed.
    std::optional<std::string> run(std::vector<std::string> extra) {
        std::vector<std::string> argv{
            "chromium",
            "--headless",
            "--disable-gpu",
            "--no-first-run",
            "--no-default-browser-check",
            "--user-data-dir=" + dir_ + "/profile",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--disable-extensions",
            "--disable-default-apps",
            "--disable-domain-reliability",
            "--disable-client-side-phishing-detection",
            "--disable-breakpad",
            "--no-pings",
            "--metrics-recording-only",
            "--safebrowsing-disable-auto-update",
            "--disable-features=Translate,OptimizationHints,MediaRouter,DialMediaRouteProvider,"
            "AutofillServerCommunication,CertificateTransparencyComponentUpdater,NetworkTimeServiceQuerying",
            "--no-proxy-server",
            "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
            "--timeout=20000",
        };
        if (::geteuid() == 0) argv.push_back("--no-sandbox"); // Chromium refuses its sandbox to root
        argv.insert(argv.end(), extra.begin(), extra.end());
        // Settings and cache are sent below `dir_` too, so nothing is read from or written to the
        // home of whoever runs the tests.
        std::vector<std::string> env{"HOME=" + dir_, "XDG_CONFIG_HOME=" + dir_ + "/config",
                                     "XDG_CACHE_HOME=" + dir_ + "/cache"};
        return runFor(argv, env, dir_, 60);
    }
    std::string dir_;
};

// Turns serialized text back into what a reader sees, for the references listed here only. The
// search goes on one past each replacement, so a character just produced is not read again:
// "&amp;amp;" gives "&amp;", not "&".
std::string unescape(std::string s) {
    for (auto [ref, c] : {std::pair{"&lt;", "<"},
                          {"&gt;", ">"},
                          {"&quot;", "\""},
                          {"&#39;", "'"},
                          {"&nbsp;", " "},
                          {"&amp;", "&"}}) // &amp; last: "&amp;lt;" is the text "&lt;"
        for (size_t at = s.find(ref); at != std::string::npos; at = s.find(ref, at + 1))
            s.replace(at, std::strlen(ref), c);
    return s;
}

struct ShownRow {
    int rank;
    std::string name, tag;
    int stars;
    bool me;
};

// Reads the rows back from the dumped document. A row whose markup differs in any way is not
// matched and simply missing from the result, so callers must check the count. The name ends at
// the first closing cell tag, which a name cannot contain as long as it is escaped.
std::vector<ShownRow> rowsOf(const std::string& dom) {
    static const std::regex row(
        "<tr class=\"row( me)?\"><td class=\"rank\">(\\d+)</td><td class=\"name\">(.*?)</td>"
        "<td class=\"device\">([0-9a-f]{8})</td><td class=\"stars\">(\\d+)</td>"
        "<td class=\"time\"><time datetime=\"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\">");
    std::vector<ShownRow> rows;
    // Group 1 is there only on the visitor's own row. Groups 2 to 5 are rank, name, tag and stars.
    for (std::sregex_iterator it(dom.begin(), dom.end(), row), end; it != end; ++it)
        rows.push_back(
            {std::stoi((*it)[2]), unescape((*it)[3]), (*it)[4], std::stoi((*it)[5]), (*it)[1].matched});
    return rows;
}

// What an injected name would have made, had it become markup.
void expectNothingInjected(const std::string& dom) {
    // Shows that the page did load; an empty dump would pass all the checks for absence below.
    EXPECT_NE(dom.find("<title>Quiver leaderboard"), std::string::npos);
    EXPECT_EQ(dom.find("pwned</title>"), std::string::npos);
    // The browser writes real attributes with quotes, so onerror=" appears only if a name became
    // markup. As text, the same name keeps its unquoted onerror=alert(1), which is allowed.
    for (const char* tag : {"<script", "<img", "<svg", "<b>", "onerror=\"", "onload=\""})
        EXPECT_EQ(dom.find(tag), std::string::npos) << tag;
}

class BrowserTest : public ::testing::Test {
  protected:
    // Static, because the board is seeded once and one service answers all tests of the suite. The
    // tests must only read from it, or they would depend on their order.
    static inline std::string dir;
    static inline test::ScoreService service;
    static inline int64_t seededAt = 0;

    static void SetUpTestSuite() {
        // The process id keeps two runs at the same time apart. A directory left by an earlier
        // process with the same id is removed first.
        dir =
            (std::filesystem::temp_directory_path() / ("quiver-page-" + std::to_string(::getpid()))).string();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::string err;
        auto store = scores::openSqlite(dir + "/s.sqlite3", {}, err);
        ASSERT_TRUE(store) << err;
        // The all-time board a month ago, device by device an hour apart.
        const int64_t monthAgo = nowMs() - 30LL * 86400000;
        // The last device comes 129 hours after the first, a little over five days, so even its
        // stars are more than 24 days old and cannot count for this week.
        for (int i = 0; i < kDevices; ++i) {
            int64_t t = monthAgo + i * 3600000LL;
            // A device with an empty name gets no name call at all, which is the case the guest
            // row stands for.
            if (!nameOf(i).empty()) {
                ASSERT_TRUE(store->setName(kGame, device(i), nameOf(i), {}).ok());
            }
            auto levels = levelsOf(i);
            // Levels are numbered from 1 and come a millisecond apart. With 15 levels at most,
            // each device is done long before the next one starts an hour later, so of three
            // devices with equal stars the lower index ranks first.
            for (size_t l = 0; l < levels.size(); ++l)
                ASSERT_NO_FATAL_FAILURE(verify(*store, i, int(l + 1), levels[l], ++t, "all"));
        }
        seededAt = nowMs();
        int n = 0;
        // One millisecond apart, in the order of the list, so the ties are settled: device 7
        // collects 3 + 3 = 6 stars, device 40 reaches 3 before device 3 does, and device 90 has 2.
        // Device 90 already has 3 stars on that level, so its all-time total stays at 15.
        for (auto [i, level, stars] : kWeek)
            ASSERT_NO_FATAL_FAILURE(verify(*store, i, level, stars, seededAt + n++, "week"));
        // The store is closed before the service opens the same file, so the service starts from
        // finished data and is the only one using it.
        store.reset();
        ASSERT_TRUE(service.start(dir + "/s.sqlite3"));
    }
    static void TearDownTestSuite() {
        service.child.stop();
        std::filesystem::remove_all(dir);
    }
    void SetUp() override {
        // A failure and not a skip: without a browser these checks have not been made, and the run
        // should say so.
        if (!onPath("chromium")) FAIL() << "chromium is not installed (scripts/setup.sh installs it)";
        // A new profile for each test, so no cache or state passes from one to the next.
        browserDir = test::freshDir("chromium");
    }
    void TearDown() override { std::filesystem::remove_all(browserDir); }
    std::string url(const std::string& target) const { return service.base() + target; }
    // Gives "" when the browser failed, which runFor has already recorded as a failure of the
    // test.
    std::string dom(const std::string& target) {
        Browser b(browserDir);
        auto d = b.dumpDom(url(target));
        return d.value_or("");
    }
    std::string browserDir;
};

// The rows device indexes [from, to) should show on the all-time board.
void expectAllTimeRows(const std::vector<ShownRow>& rows, int from, int to) {
    // Must stop here on a wrong count, since the loop indexes rows without checking.
    ASSERT_EQ(int(rows.size()), to - from);
    for (int i = from; i < to; ++i) {
        const ShownRow& r = rows[size_t(i - from)];
        // Rank follows directly from the index, because stars never rise with i and equal ones
        // keep the seeding order.
        EXPECT_EQ(r.rank, i + 1);
        EXPECT_EQ(r.name, nameOf(i).empty() ? "Guest" : nameOf(i)) << "rank " << r.rank;
        EXPECT_EQ(r.stars, starsOf(i)) << "rank " << r.rank;
        EXPECT_EQ(r.tag, scores::page::deviceTag(device(i)));
    }
}

TEST_F(BrowserTest, TopHundredThenTheNextPageNamesAsTextInOrder) {
    std::string first = dom("/");
    ASSERT_FALSE(first.empty());
    expectNothingInjected(first);
    auto rows = rowsOf(first);
    expectAllTimeRows(rows, 0, 100);
    // The total counts the whole board, not the 100 rows on this page.
    EXPECT_NE(first.find(std::to_string(kDevices) + " players with verified stars"), std::string::npos);
    for (auto& r : rows)
        EXPECT_FALSE(r.me);
    // The next page is wherever the page's own link leads.
    std::smatch next;
    ASSERT_TRUE(std::regex_search(first, next, std::regex("<a rel=\"next\" href=\"([^\"]+)\">")));
    // In the document the link has &amp; between its parameters; it must be turned back into &
    // before it is used as an address.
    std::string href = unescape(next[1]);
    // The link has to be relative to the root, since dom puts the service's address in front of
    // it.
    ASSERT_EQ(href.rfind("/?", 0), 0u) << href;
    std::string second = dom(href);
    expectNothingInjected(second);
    // Rows 101 to 130: nothing is lost or shown twice where the pages meet.
    expectAllTimeRows(rowsOf(second), 100, kDevices);
    EXPECT_EQ(second.find("rel=\"next\""), std::string::npos);
    EXPECT_NE(second.find(">Top 100</a>"), std::string::npos);
}

TEST_F(BrowserTest, TheWeeklyBoardRanksOnlyThisWeeksReplays) {
    std::string week = dom("/?period=week");
    expectNothingInjected(week);
    auto rows = rowsOf(week);
    ASSERT_EQ(rows.size(), kWeekBoard.size());
    for (size_t k = 0; k < rows.size(); ++k) {
        // Ranks start from 1 again for the week. Device 3 is third here, although it is fourth on
        // the all-time board, and its name is one of the hostile ones.
        EXPECT_EQ(rows[k].rank, int(k + 1));
        EXPECT_EQ(rows[k].name, nameOf(kWeekBoard[k].first));
        EXPECT_EQ(rows[k].stars, kWeekBoard[k].second);
    }
    EXPECT_NE(week.find("<a class=\"on\" aria-current=\"page\" href=\"/?gameid=33&amp;period=week\">"),
              std::string::npos);
}

TEST_F(BrowserTest, AroundMeShowsTheDevicesRowAndItsVerifiedLevels) {
    // Far enough from both ends of the board for a full window, with kAroundRadius rows before and
    // after. Its rank is 51.
    const int me = 50;
    std::string page = dom("/?device=" + device(me));
    expectNothingInjected(page);
    auto rows = rowsOf(page);
    ASSERT_EQ(rows.size(), size_t(2 * scores::page::kAroundRadius + 1));
    for (size_t k = 0; k < rows.size(); ++k) {
        int i = me - scores::page::kAroundRadius + int(k);
        EXPECT_EQ(rows[k].rank, i + 1);
        EXPECT_EQ(rows[k].name, nameOf(i));
        EXPECT_EQ(rows[k].me, i == me);
    }
    static const std::regex level(
        "<tr class=\"level\"><td class=\"scene\">(Level\\d+)</td><td class=\"stars\">(\\d)</td>"
        "<td class=\"time\"><time datetime=\"[0-9T:Z-]+\">");
    auto levels = levelsOf(me);
    size_t k = 0;
    // The 29 stars of this device make ten levels, so Level10 must come last, after Level9. `k`
    // outlives the loop: the check inside catches a level too many, the one after it a level too
    // few.
    for (std::sregex_iterator it(page.begin(), page.end(), level), end; it != end; ++it, ++k) {
        ASSERT_LT(k, levels.size());
        EXPECT_EQ((*it)[1], "Level" + std::to_string(k + 1));
        EXPECT_EQ(std::stoi((*it)[2]), levels[k]);
    }
    EXPECT_EQ(k, levels.size());
    // The typed id comes back as the form's value, as text.
    EXPECT_NE(page.find("value=\"" + device(me) + "\""), std::string::npos);

    // A hostile device id is only ever a value: nothing of it becomes markup.
    std::string hostile = dom("/?device=%22%3E%3Cimg%2Fsrc%3Dx%2Fonerror%3Dalert(3)%3E");
    // Decoded, the value closes the attribute and opens an img tag with slashes in place of
    // spaces. It must come back only as the form's text, for a device that is not on the board.
    expectNothingInjected(hostile);
    EXPECT_NE(hostile.find("not on the all-time board"), std::string::npos);
}

TEST_F(BrowserTest, HeadersJsonAndRefusals) {
    // Plain HTTP without the browser, for what a dumped document does not show: status, headers
    // and JSON.
    httplib::Client c("127.0.0.1", service.port);
    auto page = c.Get("/");
    // The result is null when the request itself failed, so it is checked before it is used.
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(page->get_header_value("X-Content-Type-Options"), "nosniff");
    // Only the start is compared, as the hash changes with the style.
    EXPECT_EQ(
        page->get_header_value("Content-Security-Policy").rfind("default-src 'none'; style-src 'sha256-", 0),
        0u);

    auto top = c.Get("/api/services/board?limit=3");
    ASSERT_TRUE(top);
    ASSERT_EQ(top->status, 200) << top->body;
    auto j = json::parse(top->body);
    EXPECT_EQ(j["total"], kDevices);
    ASSERT_EQ(j["rows"].size(), 3u);
    EXPECT_EQ(j["rows"][1]["name"], nameOf(1));
    EXPECT_EQ(j["rows"][1]["stars"], starsOf(1));
    EXPECT_EQ(j["rows"][1]["device"], scores::page::deviceTag(device(1)));
    // The cursor is encoded as a query value before it goes into the address. After a page of
    // three the next row is rank 4, which is device 3.
    auto more = c.Get("/api/services/board?limit=3&cursor=" +
                      scores::page::encodeQueryValue(j["next"].get<std::string>()));
    ASSERT_TRUE(more);
    ASSERT_EQ(more->status, 200) << more->body;
    EXPECT_EQ(json::parse(more->body)["rows"][0]["rank"], 4);
    EXPECT_EQ(json::parse(more->body)["rows"][0]["name"], nameOf(3));

    // Device 40 is second of the week, and the default limit leaves room for all four rows.
    auto around = c.Get("/api/services/board?period=week&around=" + device(40));
    ASSERT_TRUE(around);
    j = json::parse(around->body);
    ASSERT_EQ(j["rows"].size(), kWeekBoard.size());
    EXPECT_EQ(j["rows"][1]["me"], true);
    EXPECT_EQ(j["rows"][1]["rank"], 2);
    // The levels are those of all time even in the weekly view: device 40 has 45 - 40 / 3 = 32
    // stars on eleven levels, but only one replay this week.
    EXPECT_EQ(j["levels"].size(), levelsOf(40).size());

    // Both routes refuse with 400. The page's refusal must not repeat the typed period as markup.
    for (const char* bad : {"/api/services/board?period=month", "/api/services/board?limit=101",
                            "/api/services/board?limit=0", "/?period=%3Cb%3E", "/?cursor=x&device=y"}) {
        auto r = c.Get(bad);
        ASSERT_TRUE(r) << bad;
        EXPECT_EQ(r->status, 400) << bad;
        EXPECT_EQ(r->body.find("<b>"), std::string::npos) << bad;
    }
}

TEST_F(BrowserTest, Screenshot) {
    std::string png = browserDir + "/board.png";
    Browser b(browserDir);
    ASSERT_TRUE(b.screenshot(url("/"), png));
    std::ifstream in(png, std::ios::binary);
    // Zeroed, so a file shorter than 8 bytes compares unequal instead of leaving bytes unset.
    char magic[8] = {};
    in.read(magic, 8);
    // The eight bytes that every PNG file starts with; the length is given because a signature is
    // bytes, not text.
    EXPECT_EQ(std::string(magic, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_GT(std::filesystem::file_size(png), 20000u); // a drawn table, not an empty page
    // QUIVER_BOARD_SCREENSHOT=docs/images/board.png ctest -R Screenshot refreshes the README's picture.
    if (const char* keep = std::getenv("QUIVER_BOARD_SCREENSHOT"); keep && *keep)
        std::filesystem::copy_file(png, keep, std::filesystem::copy_options::overwrite_existing);
}

} // namespace

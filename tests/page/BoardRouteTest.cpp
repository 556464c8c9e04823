// The board routes of the service over both stores: a page read through the cursors it hands out,
// the around view, refusals that keep the page's headers, and the per-address limit.
#include "../online/OnlineFixture.h"
#include "ScoreService.h"

namespace {

using nlohmann::json;
using namespace scores;

// Each test runs once for each kind of store, on a new and empty one, so the ranks and totals
// expected below are exact. The parameter is the kind's name and also ends the test's name.
class BoardRoutes : public ::testing::TestWithParam<std::string> {
  protected:
    std::string dir;
    test::RedisServer redis;
    std::unique_ptr<Store> store;
    Metrics metrics;
    void SetUp() override {
        // A skip leaves SetUp at once, and the test body does not run, but gtest still calls
        // TearDown. That is why TearDown has to work with no store, no running server and an empty
        // `dir`.
        if (GetParam() == "redis" && !test::RedisServer::available())
            GTEST_SKIP() << "redis-server is not installed";
        dir = test::freshDir("board-routes");
        std::string err;
        if (GetParam() == "sqlite") {
            store = openSqlite(dir + "/s.sqlite3", {}, err);
        } else {
            ASSERT_TRUE(redis.start());
            RedisConfig rc;
            rc.port = redis.port;
            store = openRedis(rc, err);
        }
        ASSERT_TRUE(store) << err;
    }
    void TearDown() override {
        // The store goes first: it holds the open file or the connection, which should be closed
        // before the server stops and the directory is removed.
        store.reset();
        redis.child.stop();
        std::filesystem::remove_all(dir);
    }
    // Device d reaches `stars` on Level1 at time `at`.
    void verified(const std::string& d, int stars, int64_t at) {
        // Stars are not written directly. They reach the board as in the service: a replay is
        // queued, taken and finished with a verdict.
        auto put = store->putReplay("33", d, json{{"d", d}, {"at", at}}.dump(), {});
        ASSERT_TRUE(put.ok()) << put.error;
        // Every call finishes its replay before the next one is queued, so the one taken here is
        // the one just put. A result can be ok and still hold nothing, which is why the value is
        // checked as well.
        auto taken = store->takeReplay("33", "w", 60000, 0);
        ASSERT_TRUE(taken.ok() && taken.value) << taken.error;
        // `at` becomes the time the stars were reached, and the tests rely on it to settle ties.
        ASSERT_TRUE(store->finishReplay(*taken.value, {"verified", stars, "", "Level1", "b"}, at).ok());
    }
    // The client address decides which bucket pays for the request; calls that do not name one all
    // share 10.0.0.1.
    static http::Request get(const std::string& path, std::vector<std::pair<std::string, std::string>> params,
                             const std::string& client = "10.0.0.1") {
        return {"GET", path, std::move(params), client};
    }
    // Names are compared with exact case. A header that is absent gives "", so the tests check
    // presence with empty().
    static std::string header(const http::Response& r, const std::string& name) {
        for (auto& [k, v] : r.headers)
            if (k == name) return v;
        return "";
    }
};

TEST_P(BoardRoutes, PagesFollowTheirCursorsToTheEnd) {
    // Five devices; d1 and d2 tie on stars, d1 reached them first.
    const int64_t t = 1798747200000;
    // An ASSERT inside a helper leaves only the helper, so each call is wrapped to stop the test
    // too. d3 and d4 tie as well, on one star. The ids are not in board order, so a board sorted
    // by device would fail: the right order is d1, d2, d0, d3, d4.
    ASSERT_NO_FATAL_FAILURE(verified("d3", 1, t));
    ASSERT_NO_FATAL_FAILURE(verified("d1", 3, t + 1));
    ASSERT_NO_FATAL_FAILURE(verified("d2", 3, t + 2));
    ASSERT_NO_FATAL_FAILURE(verified("d0", 2, t + 3));
    ASSERT_NO_FATAL_FAILURE(verified("d4", 1, t + 4));
    ASSERT_TRUE(store->setName("33", "d1", "<i>One</i>", {}).ok());
    Service service(*store, ServiceConfig{}, metrics);
    std::vector<std::string> order;
    std::string cursor;
    // Five devices at two a page take three requests, of 2, 2 and 1 rows. The bound of 5 ends the
    // loop even if the cursors never run out.
    for (int page = 0; page < 5; ++page) {
        std::vector<std::pair<std::string, std::string>> params{{"limit", "2"}};
        if (!cursor.empty()) params.emplace_back("cursor", cursor);
        auto r = service.handle(get("/api/services/board", params));
        ASSERT_EQ(r.status, 200) << r.body;
        auto j = json::parse(r.body);
        EXPECT_EQ(j["total"], 5);
        for (auto& row : j["rows"]) {
            // Ranks continue across pages: the first row of the second page is rank 3, not 1.
            EXPECT_EQ(row["rank"], int(order.size() + 1));
            order.push_back(row["device"]);
        }
        // An empty cursor marks the last page. Had a cursor skipped or repeated one of the tied
        // devices, the collected order would differ from the expected one.
        cursor = j["next"];
        if (cursor.empty()) break;
    }
    std::vector<std::string> expected;
    for (const char* d : {"d1", "d2", "d0", "d3", "d4"})
        expected.push_back(page::deviceTag(d));
    EXPECT_EQ(order, expected);

    // A limit of 3 leaves one row on each side of d2: d1, which is ahead on the tie, and d0 with 2
    // stars.
    auto around =
        json::parse(service.handle(get("/api/services/board", {{"around", "d2"}, {"limit", "3"}})).body);
    ASSERT_EQ(around["rows"].size(), 3u);
    EXPECT_EQ(around["rows"][0]["name"], "<i>One</i>"); // JSON carries the name as it is
    EXPECT_EQ(around["rows"][1]["me"], true);
    EXPECT_EQ(around["rows"][1]["rank"], 2);
    EXPECT_EQ(around["rows"][2]["device"], page::deviceTag("d0"));
    ASSERT_EQ(around["levels"].size(), 1u);
    EXPECT_EQ(around["levels"][0]["stars"], 3);

    // The same name in HTML: here it must be escaped, and the visitor's row is marked by its
    // class.
    auto html = service.handle(get("/", {{"device", "d1"}}));
    EXPECT_EQ(html.status, 200);
    EXPECT_NE(html.body.find(
                  "<tr class=\"row me\"><td class=\"rank\">1</td><td class=\"name\">&lt;i&gt;One&lt;/i&gt;"),
              std::string::npos);
}

TEST_P(BoardRoutes, RefusalsKeepThePageHeadersAndEachAddressHasItsTokens) {
    ServiceConfig cfg;
    // At 0.001 tokens a second a new one takes about 1000 s, so none comes back during the test
    // and each address has exactly two requests.
    cfg.boardRate = 0.001;
    cfg.boardBurst = 2;
    Service service(*store, cfg, metrics);
    auto bad = service.handle(get("/", {{"period", "<b>"}}, "10.0.0.9"));
    EXPECT_EQ(bad.status, 400);
    EXPECT_EQ(bad.contentType, "text/html; charset=utf-8");
    EXPECT_FALSE(header(bad, "Content-Security-Policy").empty());
    EXPECT_EQ(bad.body.find("<b>"), std::string::npos);
    auto badJson = service.handle(get("/api/services/board", {{"cursor", "1.2.zz"}}, "10.0.0.9"));
    EXPECT_EQ(badJson.status, 400); // a cursor the stores cannot read is the request's fault, not theirs
    EXPECT_EQ(json::parse(badJson.body)["status"], false);

    auto page = service.handle(get("/", {}));
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("No verified stars yet"), std::string::npos);
    // A device nobody knows is not an error: the answer is 200 with no rows.
    auto board = service.handle(get("/api/services/board", {{"around", "nobody"}}));
    EXPECT_EQ(board.status, 200);
    EXPECT_EQ(json::parse(board.body)["rows"].size(), 0u);
    auto limited = service.handle(get("/", {}));
    EXPECT_EQ(limited.status, 429);
    // The refusal of a page is a page itself, with the same policy header, plus the time after
    // which to try again.
    EXPECT_EQ(limited.contentType, "text/html; charset=utf-8");
    EXPECT_FALSE(header(limited, "Retry-After").empty());
    EXPECT_FALSE(header(limited, "Content-Security-Policy").empty());
    EXPECT_EQ(service.handle(get("/api/services/board", {})).status, 429);
    // Another address still has its tokens, so the limit is not shared by the whole service.
    EXPECT_EQ(service.handle(get("/", {}, "10.0.0.2")).status, 200);
}

INSTANTIATE_TEST_SUITE_P(Stores, BoardRoutes, ::testing::Values("sqlite", "redis"),
                         [](const auto& info) { return info.param; });

} // namespace

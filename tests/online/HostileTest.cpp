// Attacks on the score service, on both engines: each is answered and contained.
#include "ServiceFixture.h"

namespace {

using nlohmann::json;

// Sends malformed names and key-shaped ids to a real score service process over HTTP, once for
// each storage engine, and checks that the boards stay readable and separate. A second store
// handle on the same data sets verified stars directly, which decide the order and scores the
// boards show. Redis has to be up before the service, which is given its port. The separate tests
// after the suite start their own service to check badly stored bytes and failing storage.
struct HostileTest : ::testing::TestWithParam<std::string> {
    std::string dir;
    test::RedisServer redis;
    svc::Service service;
    std::unique_ptr<scores::Store> store; // the service's, for verified stars
    void SetUp() override {
        // TearDown runs even after a skip, so it has to cope with a store that was never opened
        // and a redis that was never started.
        if (GetParam() == "redis" && !test::RedisServer::available()) GTEST_SKIP() << "redis-server is not installed";
        dir = test::freshDir("hostile");
        std::vector<std::string> args{"--db", dir + "/s.sqlite3"};
        if (GetParam() == "redis") {
            ASSERT_TRUE(redis.start());
            args.insert(args.end(), {"--backend", "redis", "--redis-port", std::to_string(redis.port)});
        }
        ASSERT_TRUE(service.start(args)) << service.proc.rest(1, 1);
        // Opened only once the service is up; sqlite has no port, so 0 is passed for it.
        store = svc::sameStore(dir + "/s.sqlite3", GetParam() == "redis" ? redis.port : 0);
        ASSERT_TRUE(store);
    }
    void TearDown() override {
        // Released in the reverse of the order in SetUp: the store handle, the service, then the
        // redis both may be using, and the folder last.
        store.reset();
        service.proc.kill(SIGKILL);
        redis.child.stop();
        std::filesystem::remove_all(dir);
    }
    // The query goes in as given, so callers must percent-escape it themselves. That is what lets
    // a test send byte sequences no normal client would produce.
    httplib::Result call(const std::string& route, const std::string& query) {
        httplib::Client c("127.0.0.1", service.port);
        return c.Get("/api/services/" + route + "?" + query);
    }
    // A refusal is still a 200 with "false" in the body, so callers search the text. With no reply
    // the result is empty, which would look like acceptance, but the check here has already failed
    // the test by then.
    std::string changename(const std::string& device, const std::string& escapedName, const std::string& game = "33") {
        auto r = call("changename", "deviceid=" + device + "&gameid=" + game + "&name=" + escapedName + "&modeid=35&t=1");
        EXPECT_TRUE(r && r->status == 200);
        return r ? r->body : "";
    }
};

// Overlong forms, surrogates and non-characters are refused as names; every later board still reads.
TEST_P(HostileTest, MalformedNamesAreRefusedAndBoardsStayReadable) {
    ASSERT_EQ(call("userscore", svc::scoreQuery("victim", 40, "Vic"))->status, 200);
    // Stars of 5, 4 and 3 fix the row order expected below: attacker, victim, poly.
    svc::verifyStars(*store, "33", "victim", 4);
    svc::verifyStars(*store, "33", "attacker", 5);
    svc::verifyStars(*store, "33", "poly", 3);
    const char* refused[] = {"%C0%AF",       "%E0%80%AF",    "%F0%80%80%AF", "%ED%A0%80",    "%ED%BF%BF",
                             "%EF%BF%BE",    "%EF%BF%BF",    "%EF%B7%90",    "%F4%90%80%80", "%F8%88%80%80%80",
                             "%C2%85",       "A%00B",        "%FF",          "%C3"};
    for (const char* name : refused) {
        // The two routes treat a bad name differently: changename reports the refusal, while
        // userscore accepts the score and drops the name.
        EXPECT_NE(changename("attacker", name).find("false"), std::string::npos) << name;
        EXPECT_EQ(call("userscore", svc::scoreQuery("attacker", 50, name))->status, 200) << name;
    }
    // Valid names far from ASCII are kept.
    EXPECT_EQ(changename("poly", "%F0%9F%8F%B9%E5%BC%93%D0%AF").find("false"), std::string::npos);
    // The name is left empty on purpose: posting a score without one must keep the name set
    // through changename.
    ASSERT_EQ(call("userscore", svc::scoreQuery("poly", 30, ""))->status, 200);
    for (const char* route : {"userscore", "topscore"}) {
        auto r = call(route, svc::scoreQuery("victim", 1, "Vic"));
        ASSERT_EQ(r->status, 200) << route;
        json board = svc::unwrap(r->body);
        ASSERT_EQ(board["data"].size(), 3u) << r->body;
        EXPECT_EQ(board["data"][0]["name"], "Guest"); // the attacker kept no name
        EXPECT_EQ(board["data"][1]["name"], "Vic");
        EXPECT_EQ(board["data"][2]["name"], "\xF0\x9F\x8F\xB9\xE5\xBC\x93\xD0\xAF");
    }
}

// No game, mode or device id reaches another kind of key or another game's rows.
TEST_P(HostileTest, IdsCannotReachOtherKeys) {
    ASSERT_EQ(changename("p77", "Seventy", "77").find("false"), std::string::npos);
    ASSERT_EQ(call("userscore", svc::scoreQuery("p77", 700, "", "77"))->status, 200);
    svc::verifyStars(*store, "77", "p77", 7);
    // Pairs of game and mode, shaped like pieces of storage keys, so that careless joining could
    // land on game 77's data.
    const std::pair<std::string, std::string> attacks[] = {
        {"names", "77"}, {"quiver:{77}:names", "0"}, {"77}:names", "0"}, {"{77}", "35"},
        {"77:board", "35"}, {"%7B77%7D", "0"}, {"77", "-1"}, {"*", "77"}};
    for (auto& [game, mode] : attacks) {
        auto r = call("userscore", svc::scoreQuery("evil", 5, "Evil", game, mode));
        // These ids are not expected to be rejected. Each call succeeds, and what counts is that
        // game 77 is unchanged afterwards.
        EXPECT_EQ(r->status, 200) << game;
        EXPECT_EQ(changename("evil", "Evil", game).find("false"), std::string::npos) << game;
        EXPECT_EQ(call("getrank", svc::scoreQuery("evil", 0, "", game, mode))->status, 200) << game;
    }
    auto r = call("userscore", svc::scoreQuery("p77", 1, "", "77"));
    ASSERT_EQ(r->status, 200) << r->body;
    json board = svc::unwrap(r->body);
    // One row means no "Evil" entry got into game 77's board under any of the pairs.
    ASSERT_EQ(board["data"].size(), 1u) << r->body;
    EXPECT_EQ(board["data"][0]["name"], "Seventy");
    EXPECT_EQ(board["data"][0]["score"], 7); // the verified stars, not the posted score
    // A device id made of key syntax is a value like any other.
    ASSERT_EQ(call("userscore", svc::scoreQuery("%7B33%7D%3Anames", 3, "Braces"))->status, 200);
    // The store takes the id in its decoded form, while the request above had to escape the braces
    // and the colon.
    svc::verifyStars(*store, "33", "{33}:names", 3);
    EXPECT_EQ(svc::unwrap(call("topscore", svc::scoreQuery("x", 0, ""))->body)["data"][0]["name"], "Braces");
}

// The engine name becomes the test's suffix, so values added here may contain only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Engines, HostileTest, ::testing::Values("sqlite", "redis"),
                         [](const auto& info) { return info.param; });

// Bytes stored before names were checked (or written by another tool) never break a reply.
TEST(StoredBytes, RepliesStayValidWhateverIsStored) {
    std::string dir = test::freshDir("stored");
    std::string err;
    {
        auto store = scores::openSqlite(dir + "/s.sqlite3", {}, err);
        ASSERT_TRUE(store) << err;
        // Written straight to the store, because the service would not keep such a name. The inner
        // block closes this handle before the service opens the same file.
        ASSERT_TRUE(store->submit({"33", 35}, "old", 90, "\xC0\xAF\xED\xA0\x80\xFF", 11, {}).ok());
        // The explicit length of 9 keeps the bytes after the embedded NUL; without it the string
        // would end at "a".
        ASSERT_TRUE(store->setName("33", "ctl", std::string("a\0b\x1b[2J\"}", 9), {}).ok());
        ASSERT_TRUE(store->submit({"33", 35}, "ctl", 80, "", 11, {}).ok());
        // Stars of 9, 8 and 1 put the rows at indices 0, 1 and 2, which the checks below rely on.
        svc::verifyStars(*store, "33", "old", 9);
        svc::verifyStars(*store, "33", "ctl", 8);
        svc::verifyStars(*store, "33", "me", 1);
    }
    svc::Service service;
    ASSERT_TRUE(service.start({"--db", dir + "/s.sqlite3"}));
    httplib::Client c("127.0.0.1", service.port);
    for (const char* route : {"userscore", "topscore"}) {
        auto r = c.Get(std::string("/api/services/") + route + "?" + svc::scoreQuery("me", 1, "Me"));
        ASSERT_EQ(r->status, 200) << route;
        json board = svc::unwrap(r->body);
        EXPECT_NE(board["data"][0]["name"].get<std::string>().find("\xEF\xBF\xBD"), std::string::npos); // U+FFFD
        // rfind with position 0 is a starts-with test; how the control characters after the "a"
        // are shown is left open.
        EXPECT_EQ(board["data"][1]["name"].get<std::string>().rfind("a", 0), 0u);
        EXPECT_EQ(board["data"][2]["me"], true);
    }
    service.proc.kill(SIGKILL);
    std::filesystem::remove_all(dir);
}

// A full disk answers 503 and says why in the log, once a second however many requests fail.
TEST(StoreFailure, FullDiskGives503AndOneLogLineASecond) {
    std::string dir = test::freshDir("full");
    svc::Service service;
    // The file size limit stands in for a full disk.
    std::vector<std::string> argv{"--db", dir + "/s.sqlite3"};
    // The limit is 256 KiB per file and carries over to the service, which prlimit runs in its own
    // place. The service is therefore started by hand, and its port is read from the first output
    // line.
    ASSERT_TRUE(service.proc.start({"/usr/bin/prlimit", "--fsize=262144", "--", QUIVER_SCORES_EXE, "--port", "0",
                                    "--settings", svc::settingsFile(), "--db", dir + "/s.sqlite3"}));
    auto line = service.proc.line(0, 10);
    ASSERT_TRUE(line) << service.proc.rest(1, 1);
    service.port = std::stoi(line->substr(line->rfind(':') + 1));
    httplib::Client c("127.0.0.1", service.port);
    // Long ids, made distinct by the counter, add a large new row with each request, so the limit
    // is reached well before the loop's 3000 requests run out.
    std::string longId(120, 'd');
    int failures = 0, ok = 0;
    auto t0 = svc::Clock::now();
    for (int i = 0; i < 3000 && failures < 200; ++i) {
        auto r = c.Get("/api/services/userscore?" + svc::scoreQuery(longId + std::to_string(i), i, "Filler"));
        ASSERT_TRUE(r);
        if (r->status == 503) ++failures;
        else if (r->status == 200) ++ok;
    }
    double secs = std::chrono::duration<double>(svc::Clock::now() - t0).count();
    ASSERT_EQ(failures, 200) << "acknowledged " << ok;
    // Some requests must succeed first, or the failures could come from a service that never
    // worked.
    EXPECT_GT(ok, 0);
    // Stopped and waited for before the log is read, so that the log is complete.
    service.proc.kill(SIGTERM);
    service.proc.wait(6);
    std::string log = service.proc.rest(1, 1);
    int lines = svc::countOf(log, "msg=\"store failed\"");
    EXPECT_GE(lines, 1) << log;
    // The allowance grows with the time taken: 200 failures within 0.4 seconds may log 2 lines,
    // within 3.7 seconds 5.
    EXPECT_LE(lines, int(secs) + 2) << log;
    EXPECT_NE(log.find("cause=\"sqlite: disk I/O error (write failed"), std::string::npos) << log;
    std::filesystem::remove_all(dir);
}

TEST(StoreFailure, RedisGoneGives503NamingTheCauseAndReadyFails) {
    if (!test::RedisServer::available()) GTEST_SKIP() << "redis-server is not installed";
    test::RedisServer redis;
    ASSERT_TRUE(redis.start());
    svc::Service service;
    ASSERT_TRUE(service.start({"--backend", "redis", "--redis-port", std::to_string(redis.port)}));
    httplib::Client c("127.0.0.1", service.port);
    // Shows the service was ready with redis up, so the failures after the stop come from losing
    // it.
    ASSERT_EQ(c.Get("/ready")->status, 200);
    redis.child.stop();
    EXPECT_EQ(c.Get("/api/services/userscore?" + svc::scoreQuery("a", 1, "A"))->status, 503);
    EXPECT_EQ(c.Get("/ready")->status, 503);
    // Health must not depend on the store: the process is still running and answering although it
    // cannot serve scores.
    EXPECT_EQ(c.Get("/health")->status, 200);
    EXPECT_TRUE(service.proc.waitFor(1, "Connection refused"));
}

} // namespace

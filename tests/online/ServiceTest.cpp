// quiver-scores: both stores behind one contract, the requests over HTTP, durability across a kill,
// and a short bounded load.
#include "ServiceFixture.h"

#include <fstream>

namespace {

using nlohmann::json;

// ---------------------------------------------------------------- the store contract, both engines

class StoreTest : public ::testing::TestWithParam<std::string> {
  protected:
    std::string dir;
    test::RedisServer redis;
    std::unique_ptr<scores::Store> store;
    // Can be called again with other limits once the store is reset. Redis is started only when it
    // is not running, so a second open finds the same server and data. A failed ASSERT leaves only
    // this function, not the test that called it.
    void open(const scores::Limits& limits = {}) {
        std::string err;
        if (GetParam() == "sqlite") {
            store = scores::openSqlite(dir + "/s.sqlite3", limits, err);
        } else {
            if (!redis.child.running()) {
                ASSERT_TRUE(redis.start());
            }
            scores::RedisConfig rc;
            rc.port = redis.port;
            rc.limits = limits;
            store = scores::openRedis(rc, err);
        }
        ASSERT_TRUE(store) << err;
    }
    // Skips before anything is created. GoogleTest runs TearDown after a skip as well, so that
    // must cope with a store that was not opened.
    void SetUp() override {
        if (GetParam() == "redis" && !test::RedisServer::available()) GTEST_SKIP() << "redis-server is not installed";
        dir = test::freshDir("store");
        open();
    }
    // Closes the store before its server is stopped and its files are deleted.
    void TearDown() override {
        store.reset();
        redis.child.stop();
        std::filesystem::remove_all(dir);
    }
    const scores::BoardId board{"33", 35};
    // The default repeats the values of board because a default argument cannot name a non-static
    // member. The two must be changed together, or the tests would write to one board and read
    // another.
    bool submit(const std::string& device, int score, const std::string& name, scores::BoardId b = {"33", 35}) {
        return store->submit(b, device, score, name, 11, {}).ok();
    }
};

TEST_P(StoreTest, KeepsTheBestScoreRanksAndNames) {
    ASSERT_TRUE(submit("a", 10, "Ann"));
    ASSERT_TRUE(submit("b", 30, "Bob"));
    ASSERT_TRUE(submit("a", 5, "Other")); // lower: kept 10; name only when new
    ASSERT_TRUE(submit("c", 20, ""));
    ASSERT_TRUE(submit("a", 99, "", {"33", 99})); // another board
    // Asks for two rows, so "a", with the lowest of the three scores, falls outside top and must
    // be found through mine with its real rank of 3. Its 99 on mode 99 must not show here.
    auto got = store->board(board, "a", 2, {});
    ASSERT_TRUE(got.ok()) << got.error;
    auto& top = got.value.top;
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].device, "b");
    EXPECT_EQ(top[0].rank, 1);
    EXPECT_EQ(top[0].name, "Bob");
    EXPECT_EQ(top[1].device, "c");
    EXPECT_EQ(top[1].name, "");
    EXPECT_EQ(got.value.mine.score, 10);
    EXPECT_EQ(got.value.mine.rank, 3);
    EXPECT_EQ(got.value.mine.name, "Ann");
    ASSERT_TRUE(store->setName("33", "a", "Anna", {}).ok());
    EXPECT_EQ(store->board(board, "a", 0, {}).value.mine.name, "Anna");
    // Rank 0 stands for a device without a row, which is an ordinary answer and not an error.
    EXPECT_EQ(store->board(board, "nobody", 0, {}).value.mine.rank, 0);
    EXPECT_EQ(store->count(board), 3);
    // Names and devices are values, never command or query text.
    ASSERT_TRUE(submit("x' OR '1'='1", 1, "\"; DROP TABLE scores; --"));
    // The device with quotes in its id must read back its own name unchanged, and the count must
    // grow by exactly one, so neither string was taken as part of a statement.
    EXPECT_EQ(store->board(board, "x' OR '1'='1", 0, {}).value.mine.name, "\"; DROP TABLE scores; --");
    EXPECT_EQ(store->count(board), 4);
    EXPECT_FALSE(store->unready());
}

TEST_P(StoreTest, TokenBucketsPerDeviceAndPerAddress) {
    // The store opened by SetUp has no limits set by the test, so it is closed and the same data
    // opened again with small buckets.
    store.reset();
    // A device may burst to 3 requests and an address to 5, and each bucket regains one a second.
    // The checks below count on running well within that second.
    open({/*device*/ 1, 3, /*address*/ 1, 5});
    // Reads the board only to spend tokens: one from the device's bucket and one from the
    // address's.
    auto take = [&](const std::string& device, const std::string& address) {
        return store->board(board, device, 1, {device, address});
    };
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(take("a", "10.0.0.1").ok()) << i;
    auto refused = take("a", "10.0.0.1");
    ASSERT_EQ(refused.kind, refused.Limited);
    EXPECT_GT(refused.retryAfter, 0);
    // At one token a second the next is at most a second away; the 0.01 leaves room for rounding.
    EXPECT_LE(refused.retryAfter, 1.01);
    // Another device from the same address draws on the address's bucket (5 in all) ...
    EXPECT_TRUE(take("b", "10.0.0.1").ok());
    // This is the address's fifth token, after three for "a" and one for "b". The refused request
    // of "a" must therefore not have drawn on the address, or "c" would be refused.
    EXPECT_TRUE(take("c", "10.0.0.1").ok());
    // "d" has not spent anything yet, so it is the empty bucket of the address that refuses it.
    EXPECT_EQ(take("d", "10.0.0.1").kind, refused.Limited);
    // ... not on another address's.
    EXPECT_TRUE(take("d", "10.0.0.2").ok());
    // Every kind of request pays, and a refused write writes nothing.
    EXPECT_EQ(store->submit(board, "a", 50, "Ann", 11, {"a", "10.0.0.9"}).kind, refused.Limited);
    // The address is new and its bucket full, but "a" has no tokens left, and one empty bucket is
    // enough to refuse.
    EXPECT_EQ(store->setName("33", "a", "Ann", {"a", "10.0.0.9"}).kind, refused.Limited);
    // The refused submit was the only one in this test, so a single row would mean that the write
    // came before the check.
    EXPECT_EQ(store->count(board), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, StoreTest, ::testing::Values("sqlite", "redis"),
                         [](const auto& info) { return info.param; });

// ---------------------------------------------------------------- the service over HTTP

struct ServiceTest : ::testing::Test {
    std::string dir;
    test::ScoreService service;
    std::string key;
    // Reads the hash key that the tests sign their requests with, but does not start the service:
    // each test calls start() with the arguments it needs.
    void SetUp() override {
        dir = test::freshDir("service");
        eng::Settings shipped;
        shipped.loadFile(std::string(QUIVER_SOURCE_DIR) + "/assets/settings.json");
        key = shipped.getString("cipher.hashKey");
    }
    void TearDown() override {
        service.child.stop();
        std::filesystem::remove_all(dir);
    }
    void start(std::vector<std::string> extra = {}) { ASSERT_TRUE(service.start(dir + "/s.sqlite3", extra)); }
    // Signs the score correctly unless a hash is given, which lets a test send a wrong one. The
    // getrank and topscore requests take the same parameters, so they go through here with another
    // path. The result is empty when no reply came and must be checked before use where that can
    // happen.
    httplib::Result userscore(const std::string& device, int score, const std::string& name,
                              std::optional<std::string> hash = {}, const std::string& path = "userscore") {
        httplib::Client c("127.0.0.1", service.port);
        httplib::Params p{{"deviceid", device}, {"gameid", "33"},  {"score", std::to_string(score)},
                          {"name", name},       {"modeid", "35"}, {"hash", hash.value_or(scores::scoreHash(key, score))},
                          {"t", "0.5"}};
        return c.Get("/api/services/" + path, p, {});
    }
    // The board as the game reads it: first and next-to-last characters dropped, strict JSON.
    static json unwrap(const std::string& body) {
        // The body X{"a":1Y} first loses its X, leaving eight characters, then the one at index 6,
        // the Y, which gives {"a":1}. A body under three characters makes substr or erase throw.
        std::string s = body.substr(1);
        s.erase(s.size() - 2, 1);
        return json::parse(s);
    }
};

TEST_F(ServiceTest, UserscoreChecksTheHashAndAnswersTheWrappedVerifiedBoard) {
    start();
    // Opens the file that the running service uses, so the test can play the verifier beside it
    // and look at what the service wrote.
    auto store = svc::sameStore(dir + "/s.sqlite3");
    // The hash belongs to a score of 51 but 50 is sent, so it does not match: 403, while the
    // missing device below gets 400.
    auto refused = userscore("a", 50, "Ann", scores::scoreHash(key, 51));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
    auto bad = userscore("", 50, "Ann");
    EXPECT_EQ(bad->status, 400);
    // Device d0 posts 100 and gets 2 stars, d12 posts 112 and gets 14. Each replay is decided
    // before the next is put, as verifyStars expects to take the one it has just queued.
    for (int i = 0; i < 13; ++i) {
        ASSERT_EQ(userscore("d" + std::to_string(i), 100 + i, "P" + std::to_string(i))->status, 200);
        svc::verifyStars(*store, "33", "d" + std::to_string(i), i + 2);
    }
    svc::verifyStars(*store, "33", "me", 1);
    // A posted score, however high, ranks nothing: only verified stars do.
    ASSERT_EQ(userscore("d0", 99999, "")->status, 200);
    // This request gives "me" its name as well; the stars were verified before the service had
    // heard of one.
    auto res = userscore("me", 1, "Me");
    ASSERT_EQ(res->status, 200);
    json board = unwrap(res->body);
    auto& data = board["data"];
    // The ten best rows, d12 down to d3, and then the row of the device that asks. There are 14
    // devices in all, and "me" with 1 star is the last of them.
    ASSERT_EQ(data.size(), 11u);
    EXPECT_EQ(data[0]["stt"], 1);
    EXPECT_EQ(data[0]["name"], "P12");
    EXPECT_EQ(data[0]["score"], 14);
    EXPECT_EQ(data[0]["me"], false);
    // Outside the best rows, the device's own row takes the last place with its real rank.
    EXPECT_EQ(data[10]["stt"], 14);
    EXPECT_EQ(data[10]["name"], "Me");
    EXPECT_EQ(data[10]["score"], 1);
    EXPECT_EQ(data[10]["me"], true);
    // With 2 stars d0 stands above "me" only, so it has rank 13 of 14. Its posted 99999 appears in
    // neither field.
    auto rank = json::parse(userscore("d0", 0, "", {}, "getrank")->body);
    EXPECT_EQ(rank["rank"], 13);
    EXPECT_EQ(rank["score"], 2);
    // Device "a" has only refused requests behind it and no verified level, so it has no rank.
    EXPECT_EQ(json::parse(userscore("a", 0, "", {}, "getrank")->body)["rank"], 0);
    // Every posted score is kept (the refused one not), and the ones above 0 are counted.
    EXPECT_EQ(store->count({"33", 35}), 14);
    httplib::Client c("127.0.0.1", service.port);
    // The 13 first scores, the 99999 and the 1 of "me" make 15; the getrank requests carry 0 and
    // do not count. The line breaks on both sides make the match cover the whole line, so that 150
    // would not pass.
    EXPECT_NE(c.Get("/metrics")->body.find("\nquiver_scores_unverified_total 15\n"), std::string::npos);
}

// A replay body of the shape the game sends.
json replayJson(const std::string& scene = "Level1") {
    // A body the service accepts as it stands. The tests below change one field at a time, so that
    // a refusal can be put down to that field.
    return {{"format", 1},
            {"build", {{"version", "1.0"}, {"commit", "abc"}, {"fp", "strict"}, {"box2d", "2.4.1"}, {"glibc", "2.36"}}},
            {"buildId", std::string(64, 'b')},
            {"scene", scene},
            {"levelHash", std::string(64, 'c')},
            {"seed", 7},
            {"frames", 300},
            {"input", json::array({{{"t", 0.5}, {"type", "down"}}})},
            {"claimed", {{"stars", 3}, {"arrowsLeft", 1}, {"balloonsLeft", 0}, {"bombsLeft", 0}, {"enemiesLeft", 0}}}};
}

TEST_F(ServiceTest, ReplaysAreCheckedQueuedOnceAndAnsweredWithTheirVerdict) {
    start();
    httplib::Client c("127.0.0.1", service.port);
    // The hash is the MD5 of the key followed by the exact body text, so it covers each byte sent.
    // A test that wants a bad signature passes its own hash.
    auto post = [&](const std::string& body, std::optional<std::string> hash = {}, const std::string& device = "dev") {
        std::string h = hash.value_or(scores::md5Hex(key + body));
        return c.Post("/api/services/replay?deviceid=" + device + "&gameid=33&hash=" + h + "&t=0.25", body,
                      "application/json");
    };
    std::string body = replayJson().dump();
    // The hash is made for the body with one more space, so even a change that leaves the JSON's
    // meaning alone must be refused.
    EXPECT_EQ(post(body, scores::md5Hex(key + body + " "))->status, 400);
    EXPECT_EQ(post(body, scores::md5Hex(body))->status, 400); // without the key
    EXPECT_EQ(post(body, {}, "")->status, 400);
    // Bodies that are not replays, each with a good hash.
    auto without = [](const char* field) {
        json j = replayJson();
        j.erase(field);
        return j.dump();
    };
    auto with = [](const char* field, json v) {
        json j = replayJson();
        j[field] = std::move(v);
        return j.dump();
    };
    // The good hash leaves only the content to refuse. The cases are text that is not an object,
    // deep nesting, a missing or mistyped field, frame counts below 1, an id of the wrong
    // characters and a claim without its other counts. The optional frameTimes must hold numbers
    // when it is there.
    const std::string notReplays[] = {"", "{", "[1,2]", R"("text")", std::string(40, '[') + std::string(40, ']'),
                                      with("format", 2), without("claimed"), without("input"), with("frames", 0),
                                      with("frames", -5), with("buildId", std::string(64, 'X')), with("scene", ""),
                                      with("seed", "7"), with("frameTimes", json::array({1, "x"})),
                                      with("claimed", {{"stars", 3}})};
    for (auto& b : notReplays) {
        auto r = post(b);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 400) << b;
    }
    auto first = post(body);
    ASSERT_EQ(first->status, 200) << first->body;
    json reply = json::parse(first->body);
    EXPECT_EQ(reply["id"], scores::replayIdOf(body));
    EXPECT_EQ(reply["status"], "queued");
    // The reply is the same down to the status, so a game that sends its replay again after a lost
    // answer notices no difference.
    EXPECT_EQ(json::parse(post(body)->body), reply); // known: the same id, queued once

    // The verifier's verdict is what the replay's repeat and the board then say.
    auto store = svc::sameStore(dir + "/s.sqlite3");
    // The test takes the verifier's part through a store of its own; the service is not told and
    // must find the verdict in the shared file.
    auto q = store->takeReplay("33", "w", 60000, 2000);
    ASSERT_TRUE(q.ok() && q.value);
    EXPECT_EQ(q.value->body, body);
    EXPECT_FALSE(store->takeReplay("33", "w", 60000, 0).value); // queued once
    // Decided under the build named in the replay. From here on the same body is answered with the
    // verdict instead of "queued".
    ASSERT_TRUE(store->finishReplay(*q.value, {"verified", 3, "", "Level1", std::string(64, 'b')}, 1).ok());
    EXPECT_EQ(json::parse(post(body)->body)["status"], "verified");
    // The request posts a score of 0, so the 3 on the board can only come from the verified
    // replay.
    auto row = unwrap(userscore("dev", 0, "Dee")->body)["data"][0];
    EXPECT_EQ(row["score"], 3);
    EXPECT_EQ(row["me"], true);
    std::string forged = replayJson("Level2").dump();
    ASSERT_EQ(post(forged)->status, 200);
    auto q2 = store->takeReplay("33", "w", 60000, 2000);
    ASSERT_TRUE(q2.ok() && q2.value);
    ASSERT_TRUE(store->finishReplay(*q2.value, {"rejected", 0, "loses", "Level2", std::string(64, 'b')}, 2).ok());
    EXPECT_EQ(json::parse(post(forged)->body)["status"], "rejected");
    // A rejected replay takes nothing away: the stars verified on Level1 remain.
    EXPECT_EQ(unwrap(userscore("dev", 0, "Dee")->body)["data"][0]["score"], 3);

    std::string m = c.Get("/metrics")->body;
    // Five were received: the first body three times and the forged one twice. The earlier posts
    // answered with 400 are not among them, and repeats do not raise the queued count above 2.
    // With both decided, the queue length is 0.
    for (const char* line : {"quiver_scores_replays_received_total{game=\"33\"} 5",
                             "quiver_scores_replays_queued_total{game=\"33\"} 2",
                             "quiver_scores_replays_verified_total{game=\"33\"} 1",
                             "quiver_scores_replays_rejected_total{game=\"33\",reason=\"loses\"} 1",
                             "quiver_scores_replays_held{game=\"33\"} 0",
                             "quiver_scores_replay_queue_length{game=\"33\"} 0"})
        EXPECT_NE(m.find(std::string("\n") + line + "\n"), std::string::npos) << line << "\n" << m;
    // Above the body limit: 413 before the body is read.
    auto big = post(std::string(10 << 20, ' '), std::string(32, '0'));
    // 10 << 20 is 10 MiB of spaces. That is no replay either, but the answer must be 413 and not
    // 400, so size is judged ahead of content.
    ASSERT_TRUE(big);
    EXPECT_EQ(big->status, 413);
}

TEST_F(ServiceTest, ChangenameRefusalsSayFalse) {
    start();
    httplib::Client c("127.0.0.1", service.port);
    // A refused name still gets status 200; the only sign of refusal is "false" in the body, so
    // the status is checked here and the body handed back.
    auto change = [&](const std::string& name) {
        httplib::Params p{{"deviceid", "dev"}, {"gameid", "33"}, {"name", name}, {"modeid", "35"}, {"t", "0.1"}};
        auto r = c.Get("/api/services/changename", p, {});
        EXPECT_EQ(r->status, 200);
        return r->body;
    };
    // Fifteen characters pass and sixteen do not. An empty name, control characters such as tab
    // and 0x7f, and bytes that are not UTF-8 are refused, while accented letters are fine. The
    // order matters: the accented name is the last one accepted, and the two refused after it must
    // not replace it.
    struct Case {
        std::string name;
        bool ok;
    } cases[] = {{"FifteenCharsAbc", true}, {"SixteenCharsLong", false}, {"", false},  {"tab\there", false},
                 {"Zo\xc3\xab \xc3\xa9t\xc3\xa9", true}, {"\xff\xfe", false},     {"a\x7f", false}};
    for (auto& k : cases)
        EXPECT_EQ(change(k.name).find("false") == std::string::npos, k.ok) << k.name;
    // The device needs a verified level before it has a row to show the name in. The store is a
    // temporary that lives until the end of this statement, long enough for the call.
    svc::verifyStars(*svc::sameStore(dir + "/s.sqlite3"), "33", "dev", 3);
    // The name sent along with a score does not replace the one set through changename.
    EXPECT_EQ(unwrap(userscore("dev", 3, "ignored")->body)["data"][0]["name"], "Zo\xc3\xab \xc3\xa9t\xc3\xa9");
}

TEST_F(ServiceTest, OtherRequestsGiveSmallWellFormedReplies) {
    std::string mediation = dir + "/mediation.json";
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the service starts and reads it.
    std::ofstream(mediation) << R"({"data":[{"network":1}]})";
    start({"--mediation", mediation});
    httplib::Client c("127.0.0.1", service.port);
    EXPECT_EQ(c.Get("/api/services/mediationnew?gameid=33&os=0&t=0.1")->body, R"({"data":[{"network":1}]})");
    EXPECT_EQ(c.Get("/health")->body, "ok");
    // The second path, spelled "mediaion" and with an empty gameid, must be answered with valid
    // JSON as well.
    for (const char* path : {"/api/services/mediation?gameid=33&os=0", "/api/services/mediaion?gameid=&os=0"})
        EXPECT_TRUE(json::accept(c.Get(path)->body)) << path;
    for (const char* path : {"/api/services/listadv", "/api/services/logadv"}) {
        auto r = c.Post(path, "modeid=35&limit=3", "application/x-www-form-urlencoded");
        EXPECT_TRUE(r && r->status == 200 && json::accept(r->body)) << path;
    }
    // Posts the score for the sake of the request alone. The 7 must not reach the board, where
    // topscore shows the 2 verified stars.
    userscore("a", 7, "Ann");
    svc::verifyStars(*svc::sameStore(dir + "/s.sqlite3"), "33", "a", 2);
    EXPECT_EQ(unwrap(userscore("a", 7, "Ann", {}, "topscore")->body)["data"][0]["score"], 2);
}


TEST_F(ServiceTest, RedisBackendServesTheSameRequests) {
    if (!test::RedisServer::available()) GTEST_SKIP() << "redis-server is not installed";
    test::RedisServer redis;
    ASSERT_TRUE(redis.start());
    start({"--backend", "redis", "--redis-port", std::to_string(redis.port)});
    userscore("a", 70, "Ann");
    userscore("b", 80, "Bob");
    // With a port above 0 sameStore ignores the path and connects to the Redis server that the
    // service uses.
    auto store = svc::sameStore("", redis.port);
    svc::verifyStars(*store, "33", "a", 2);
    svc::verifyStars(*store, "33", "b", 3);
    // "a" asks, so its row carries the me mark in second place; Bob leads with 3 stars to 2.
    json board = unwrap(userscore("a", 10, "Ann")->body);
    ASSERT_EQ(board["data"].size(), 2u);
    EXPECT_EQ(board["data"][0]["name"], "Bob");
    EXPECT_EQ(board["data"][1]["score"], 2);
    EXPECT_EQ(board["data"][1]["me"], true);
}

TEST_F(ServiceTest, AServiceKilledMidLoadKeepsEveryAcknowledgedScore) {
    start();
    std::atomic<bool> stop{false};
    std::mutex m;
    std::map<std::string, int> acked;
    int ackCount = 0;
    std::vector<std::thread> clients;
    // Each thread posts for ten devices of its own, k0-0 to k0-9 for the first, 40 in all. Scores
    // rise with i, so k0-3 posts 3, 13, 23 and so on, and each post is a new best to be written.
    for (int t = 0; t < 4; ++t)
        clients.emplace_back([&, t] {
            httplib::Client c("127.0.0.1", service.port);
            for (int i = 0; i < 5000 && !stop; ++i) {
                std::string device = "k" + std::to_string(t) + "-" + std::to_string(i % 10);
                int score = i;
                httplib::Params p{{"deviceid", device}, {"gameid", "33"}, {"score", std::to_string(score)},
                                  {"name", "K"},        {"modeid", "35"}, {"hash", scores::scoreHash(key, score)}};
                auto r = c.Get("/api/services/userscore", p, {});
                // A score without an answer is not noted in acked. The service may have stored it
                // all the same, which is why the check at the end accepts a higher score.
                if (!r || r->status != 200) break; // the service is gone
                // Taken only after the reply has come, so the threads wait for each other over the
                // map and the counter and not over their requests.
                std::lock_guard lock(m);
                acked[device] = std::max(acked[device], score);
                ++ackCount;
            }
        });
    for (int i = 0; i < 2500; ++i) { // until a good share is acknowledged (bounded)
        {
            std::lock_guard lock(m);
            if (ackCount >= 300) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // SIGKILL cannot be caught, so the service has no chance to write anything on its way out:
    // only what it had stored before answering can survive.
    service.child.signal(SIGKILL);
    // Waits for the process to be gone before a second service opens the same file.
    service.child.wait();
    stop = true;
    // All threads are joined before the first ASSERT, which may return from the test while they
    // still use its locals. After this, acked can be read without the lock.
    for (auto& c : clients)
        c.join();
    ASSERT_GE(ackCount, 300);
    ASSERT_EQ(acked.size(), 40u); // every device improved its score several times

    test::ScoreService again; // ranking what the requests posted, to read them back
    // The default board ranks verified stars only, and nothing was verified here, so posted scores
    // could not be read back through it.
    ASSERT_TRUE(again.start(dir + "/s.sqlite3", {"--board", "posted"}));
    httplib::Client c("127.0.0.1", again.port);
    for (auto& [device, score] : acked) {
        // getrank has to be signed as well, here for a score of 0.
        httplib::Params p{{"deviceid", device}, {"gameid", "33"}, {"score", "0"},
                          {"name", ""},         {"modeid", "35"}, {"hash", scores::scoreHash(key, 0)}};
        auto r = c.Get("/api/services/getrank", p, {});
        ASSERT_TRUE(r);
        EXPECT_GE(json::parse(r->body)["score"].get<int>(), score) << device;
    }
}

TEST_F(ServiceTest, ABoundedLoadLosesNoScore) {
    start({"--board", "posted"}); // the load checks its scores through the board
    test::Child load;
    ASSERT_TRUE(load.start({QUIVER_SCORES_LOAD_EXE, "--port", std::to_string(service.port), "--key", key,
                            "--requests", "2000", "--clients", "16", "--devices", "200", "--seconds", "60"}));
    // Reads the two lines of the report before waiting for the exit, so that each check below can
    // show them when it fails.
    std::string report = load.readLine() + load.readLine();
    // wait gives the raw status of the process, from which WEXITSTATUS takes the exit code.
    EXPECT_EQ(WEXITSTATUS(load.wait()), 0) << report;
    EXPECT_NE(report.find("requests ok 2000, failed 0"), std::string::npos) << report;
    EXPECT_NE(report.find("scores lost 0"), std::string::npos) << report;
}

} // namespace

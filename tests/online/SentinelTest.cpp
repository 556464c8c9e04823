// Redis with replicas and Sentinel, all on loopback ports the test starts and stops itself: writes
// wait for replicas, board reads may go to a replica, and the service follows the primary through a
// planned failover (the old primary answers READONLY or drops us) and through a killed primary,
// keeping every acknowledged score.
#include "ServiceFixture.h"

#include <hiredis/hiredis.h>

namespace {

using nlohmann::json;

// One command to a Redis or Sentinel on loopback; the reply flattened to text ("" when none).
std::string redisCall(int port, const std::vector<std::string>& args) {
    timeval tv{1, 0};
    redisContext* c = redisConnectWithTimeout("127.0.0.1", port, tv);
    if (!c || c->err) {
        if (c) redisFree(c);
        return "";
    }
    redisSetTimeout(c, tv);
    std::vector<const char*> argv;
    std::vector<size_t> lens;
    for (auto& a : args) {
        argv.push_back(a.data());
        lens.push_back(a.size());
    }
    auto* r = static_cast<redisReply*>(redisCommandArgv(c, int(argv.size()), argv.data(), lens.data()));
    std::function<std::string(redisReply*)> flat = [&](redisReply* x) -> std::string {
        if (!x) return "";
        if (x->type == REDIS_REPLY_INTEGER) return std::to_string(x->integer);
        if (x->type == REDIS_REPLY_ARRAY) {
            std::string s;
            for (size_t i = 0; i < x->elements; ++i)
                s += flat(x->element[i]) + "\n";
            return s;
        }
        return x->str ? std::string(x->str, x->len) : "";
    };
    std::string out = flat(r);
    if (r) freeReplyObject(r);
    redisFree(c);
    return out;
}

// redis-server or redis-sentinel on a free loopback port, with its files in dir.
struct Node {
    svc::Proc proc;
    int port = 0;
    bool start(const std::string& dir, const std::string& name, std::vector<std::string> extra, bool sentinel = false) {
        port = test::freeLoopbackPort();
        std::string conf = dir + "/" + name + ".conf";
        std::ofstream(conf) << "port " << port << "\nbind 127.0.0.1\ndir " << dir << "\n"
                            << (sentinel ? "" : "save \"\"\nappendonly no\n");
        std::vector<std::string> argv{sentinel ? "/usr/bin/redis-sentinel" : "/usr/bin/redis-server", conf};
        if (sentinel) {
            std::ofstream(conf, std::ios::app) << "sentinel monitor quiver 127.0.0.1 " << extra[0] << " 1\n"
                                               << "sentinel down-after-milliseconds quiver 400\n"
                                               << "sentinel failover-timeout quiver 2000\n";
            extra.clear();
        }
        argv.insert(argv.end(), extra.begin(), extra.end());
        if (!proc.start(argv)) return false;
        return until([&] { return redisCall(port, {"PING"}) == "PONG"; }, 5);
    }
    static bool until(const std::function<bool()>& pred, double seconds) {
        auto end = svc::Clock::now() + std::chrono::duration<double>(seconds);
        while (!pred()) {
            if (svc::Clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
};

bool haveSentinel() {
    return std::filesystem::exists("/usr/bin/redis-server") && std::filesystem::exists("/usr/bin/redis-sentinel");
}

struct SentinelTest : ::testing::Test {
    std::string dir;
    Node primary, replicas[2];
    std::string key = svc::hashKey();
    void SetUp() override {
        if (!haveSentinel()) GTEST_SKIP() << "redis-server or redis-sentinel is not installed";
        dir = test::freshDir("sentinel");
        ASSERT_TRUE(primary.start(dir, "primary", {}));
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    void startReplica(Node& n, const std::string& name) {
        ASSERT_TRUE(n.start(dir, name, {"--replicaof", "127.0.0.1", std::to_string(primary.port)}));
        ASSERT_TRUE(Node::until([&] { return redisCall(n.port, {"INFO", "replication"}).find("master_link_status:up") !=
                                             std::string::npos; },
                                10));
    }
    httplib::Result userscore(int port, const std::string& device, int score, const std::string& route = "userscore") {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(10);
        return c.Get("/api/services/" + route + "?" + svc::scoreQuery(device, score, "N" + device));
    }
};

TEST_F(SentinelTest, WritesWaitForReplicasAndReadsMayUseOne) {
    svc::Service lone;
    ASSERT_TRUE(lone.start({"--backend", "redis", "--redis-port", std::to_string(primary.port), "--redis-min-replicas",
                            "1", "--redis-wait-ms", "100"}));
    EXPECT_EQ(userscore(lone.port, "a", 5)->status, 503);
    EXPECT_TRUE(lone.proc.waitFor(1, "WAIT saw 0 of 1 replicas"));

    startReplica(replicas[0], "replica0");
    svc::Service both;
    // The posted scores are the writes here: ranked, they read back through the protocol.
    ASSERT_TRUE(both.start({"--backend", "redis", "--redis-port", std::to_string(primary.port), "--redis-min-replicas",
                            "1", "--read-replicas", "--board", "posted"}));
    ASSERT_EQ(userscore(both.port, "a", 7)->status, 200);
    // Acknowledged means on the replica already.
    EXPECT_EQ(redisCall(replicas[0].port, {"ZSCORE", "quiver:{33}:board:35", "a"}), "7");
    auto r = userscore(both.port, "a", 0, "topscore");
    ASSERT_EQ(r->status, 200);
    EXPECT_EQ(svc::unwrap(r->body)["data"][0]["score"], 7);
    // Writes reach a replica as their effects, never as scripts: a script there is our read.
    EXPECT_NE(redisCall(replicas[0].port, {"INFO", "commandstats"}).find("cmdstat_eval"), std::string::npos);
}

TEST_F(SentinelTest, FollowsThePrimaryThroughFailoversWithoutLosingAScore) {
    startReplica(replicas[0], "replica0");
    startReplica(replicas[1], "replica1");
    Node sentinel;
    ASSERT_TRUE(sentinel.start(dir, "sentinel", {std::to_string(primary.port)}, true));
    ASSERT_TRUE(Node::until([&] { return svc::countOf(redisCall(sentinel.port, {"SENTINEL", "replicas", "quiver"}),
                                                      "\nip\n") == 2; },
                            15));
    svc::Service service;
    ASSERT_TRUE(service.start({"--backend", "redis", "--redis-sentinel", "127.0.0.1:" + std::to_string(sentinel.port),
                               "--redis-master", "quiver", "--redis-min-replicas", "1", "--redis-wait-ms", "500",
                               "--board", "posted"}))
        << service.proc.rest(1, 1);

    std::map<std::string, int> acked;
    int next = 0;
    // Each score is sent again until it is acknowledged (what the game does by opening the board again).
    auto round = [&](int count) {
        for (int i = 0; i < count; ++i, ++next) {
            std::string device = "d" + std::to_string(next % 17);
            bool ok = Node::until([&] {
                auto r = userscore(service.port, device, next);
                return r && r->status == 200;
            }, 25);
            ASSERT_TRUE(ok) << "score " << next << " never acknowledged\n" << service.proc.rest(1, 0.1);
            acked[device] = std::max(acked[device], next);
        }
    };
    round(40);
    auto t0 = svc::Clock::now();
    auto since = [&] { return std::chrono::duration<double>(svc::Clock::now() - t0).count(); };
    std::string before = redisCall(sentinel.port, {"SENTINEL", "get-master-addr-by-name", "quiver"});
    // A planned failover: the old primary turns replica (READONLY, or our connections dropped).
    // (refused with NOGOODSLAVE until the Sentinel has fresh word from the replicas)
    ASSERT_TRUE(Node::until([&] { return redisCall(sentinel.port, {"SENTINEL", "FAILOVER", "quiver"}) == "OK"; }, 15));
    std::string after;
    ASSERT_TRUE(Node::until([&] {
        after = redisCall(sentinel.port, {"SENTINEL", "get-master-addr-by-name", "quiver"});
        return !after.empty() && after != before;
    }, 15));
    std::cout << "planned failover seen after " << since() << " s\n";
    // Until the service sees the new primary, the old one may take writes that the failover then
    // drops (Sentinel's own window); the service looks twice a second.
    ASSERT_TRUE(service.proc.waitFor(1, "redis primary moved", 10));
    round(40);
    std::cout << "40 more scores after " << since() << " s\n";
    // The primary killed outright, once the planned failover is over (Sentinel starts no second one
    // while the first still moves replicas).
    int current = std::stoi(after.substr(after.find('\n') + 1));
    ASSERT_TRUE(Node::until([&] {
        return redisCall(sentinel.port, {"SENTINEL", "master", "quiver"}).find("failover_in_progress") == std::string::npos &&
               redisCall(current, {"INFO", "replication"}).find("connected_slaves:2") != std::string::npos;
    }, 30));
    Node* victim = current == primary.port ? &primary : current == replicas[0].port ? &replicas[0] : &replicas[1];
    victim->proc.kill(SIGKILL);
    round(40);
    std::cout << "failover and kill rounds took " << since() << " s\n";

    // Every acknowledged score is on the primary the Sentinel names now, and the service reads it.
    after = redisCall(sentinel.port, {"SENTINEL", "get-master-addr-by-name", "quiver"});
    int now = std::stoi(after.substr(after.find('\n') + 1));
    for (auto& [device, score] : acked) {
        EXPECT_GE(std::atoi(redisCall(now, {"ZSCORE", "quiver:{33}:board:35", device}).c_str()), score) << device;
        auto r = userscore(service.port, device, 0, "getrank");
        ASSERT_TRUE(r && r->status == 200);
        EXPECT_GE(json::parse(r->body)["score"].get<int>(), score) << device;
    }
    httplib::Client c("127.0.0.1", service.port);
    std::string metrics = c.Get("/metrics")->body;
    auto at = metrics.find("\nquiver_scores_store_failovers_total ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_GE(std::stoi(metrics.substr(at + 37)), 2) << metrics << service.proc.rest(1, 0.5);
}

} // namespace

namespace {

// Keys of the older layout are copied once asked; running it twice changes nothing.
TEST(LegacyKeys, MigrationCopiesBoardsAndNames) {
    if (!test::RedisServer::available()) GTEST_SKIP() << "redis-server is not installed";
    test::RedisServer redis;
    ASSERT_TRUE(redis.start());
    redisCall(redis.port, {"ZADD", "33:35", "40", "a", "90", "b"});
    redisCall(redis.port, {"HSET", "names:33", "a", "Ann", "b", "Bob"});
    redisCall(redis.port, {"ZADD", "quiver:{33}:board:35", "50", "a"}); // better since: kept
    for (int run = 0; run < 2; ++run) {
        svc::Proc migrate;
        ASSERT_TRUE(migrate.start({QUIVER_SCORES_EXE, "--backend", "redis", "--redis-port", std::to_string(redis.port),
                                   "--redis-migrate"}));
        EXPECT_EQ(migrate.wait(10), 0);
        EXPECT_NE(migrate.rest(0, 1).find("copied 2 rows of 1 boards and 2 names"), std::string::npos);
    }
    svc::Service service;
    ASSERT_TRUE(service.start({"--backend", "redis", "--redis-port", std::to_string(redis.port), "--board", "posted"}));
    httplib::Client c("127.0.0.1", service.port);
    json board = svc::unwrap(c.Get("/api/services/topscore?" + svc::scoreQuery("a", 0, ""))->body);
    ASSERT_EQ(board["data"].size(), 2u);
    EXPECT_EQ(board["data"][0]["name"], "Bob");
    EXPECT_EQ(board["data"][0]["score"], 90);
    EXPECT_EQ(board["data"][1]["name"], "Ann");
    EXPECT_EQ(board["data"][1]["score"], 50);
}

} // namespace

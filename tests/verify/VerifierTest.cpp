// quiver-verify against a real quiver-scores and store: workers killed in the middle of replays,
// replays that exhaust a worker's memory, the time from a win to the board, and forged replays.
#include "Shadow.h"
#include "Supervisor.h"
#include "VerifyFixture.h"
#include "Worker.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <set>

namespace {

using namespace vt;


// Each shipped level's winning replay, recorded once per test process.
const std::map<std::string, std::string>& winningReplays() {
    static const std::map<std::string, std::string> bodies = [] {
        std::map<std::string, std::string> m;
        for (const auto& level : levels())
            m[level] = recordWin(level);
        return m;
    }();
    return bodies;
}

int claimedStars(const std::string& body) { return nlohmann::json::parse(body)["claimed"]["stars"].get<int>(); }

std::string idOf(const Reply& r) {
    auto j = nlohmann::json::parse(r.body, nullptr, false);
    return j.is_object() && j.contains("id") ? j["id"].get<std::string>() : "";
}

// The pid in a log line's worker="host:pid" field.
pid_t workerPid(const std::string& line) {
    std::smatch m;
    static const std::regex re("worker=\"?[^ \"]*:([0-9]+)");
    return std::regex_search(line, m, re) ? pid_t(std::stol(m[1])) : -1;
}

class KilledWorker : public ::testing::TestWithParam<std::string> {};

// Workers are killed as they take replays; every replay still ends verified, each counted once.
TEST_P(KilledWorker, LosesNothingAndCountsEveryReplayOnce) {
    if (GetParam() == "redis" && !test::RedisServer::available()) GTEST_SKIP() << "no redis-server";
    const auto& wins = winningReplays();
    ASSERT_EQ(wins.size(), 24u);
    Stack s("killed-" + GetParam());
    ASSERT_TRUE(s.start(GetParam(), false));
    ASSERT_TRUE(s.startVerifier({"--workers", "2", "--lease-ms", "1500", "--max-seconds", "1", "--max-deliveries", "5"}));
    std::map<std::string, std::string> levelOf; // id -> level
    for (const auto& [level, body] : wins) {
        ASSERT_FALSE(body.empty()) << level << " did not win headless";
        auto put = s.store->putReplay(kGame, "dev-killed", body, {});
        ASSERT_TRUE(put.ok()) << put.error;
        levelOf[put.value] = level;
    }
    // Kill the worker that just took a replay, three times.
    int kills = 0;
    while (kills < 3) {
        auto l = s.verifier.line(1, 20);
        ASSERT_TRUE(l) << "no replay taken";
        if (l->find("msg=\"replay taken\"") == std::string::npos) continue;
        pid_t p = workerPid(*l);
        ASSERT_GT(p, 0) << *l;
        ASSERT_EQ(::kill(p, SIGKILL), 0);
        ++kills;
    }
    int expectedTotal = 0;
    for (const auto& [id, level] : levelOf) {
        auto v = s.waitVerdict(id, 60);
        ASSERT_TRUE(v) << level << " never verified";
        EXPECT_EQ(v->kind, "verified") << level << " " << v->reason;
        EXPECT_EQ(v->stars, claimedStars(wins.at(level))) << level;
        expectedTotal += claimedStars(wins.at(level));
    }
    auto stars = s.levelStars("dev-killed");
    EXPECT_EQ(stars.size(), 24u);
    int total = 0;
    for (auto& [level, n] : stars)
        total += n;
    EXPECT_EQ(total, expectedTotal);
    auto top = s.store->verifiedTop(kGame, scores::Period::All, "", 10, 0);
    ASSERT_TRUE(top.ok());
    ASSERT_EQ(top.value.rows.size(), 1u);
    EXPECT_EQ(top.value.rows[0].stars, expectedTotal) << "a replay verified twice counts twice";

    std::string log = s.verifier.rest(1, 0.5);
    EXPECT_EQ(svc::countOf(log, "msg=\"worker died\""), 3) << log;
    // A killed worker's replay went to another one after the lease.
    EXPECT_GE(svc::countOf(log, "deliveries=2 ms="), 1) << log;
    s.verifier.kill(SIGTERM);
    EXPECT_EQ(s.verifier.wait(30), 0);
}

// quiver-verify itself with workers of 72 MiB (a level needs about 64): a replay too large to hold
// there ends rejected, its worker is replaced, and the next replay is verified.
TEST(HostileReplay, AReplayThatDoesNotFitTheWorkersMemoryEndsRejectedAndTheVerifierLives) {
    if (kShadowMemory) GTEST_SKIP() << "the sanitizers' shadow memory does not fit under an address-space limit";
    // Level 1's win with tens of thousands of drags after its last frame: under 1 MiB, harmless to
    // play, but far more to hold than a level's replay.
    auto j = nlohmann::json::parse(winningReplays().at("Level1"));
    for (int i = 0; i < 12000; ++i)
        j["input"].push_back({{"t", 1000 + i}, {"drag", {{"from", {-17.0, -9.9}}, {"to", {-13.0, -10.1}}, {"duration", 0.1}}}});
    const std::string body = j.dump();
    ASSERT_LT(body.size(), size_t(1) << 20);
    Stack s("tight");
    ASSERT_TRUE(s.start("sqlite", false));
    auto put = s.store->putReplay(kGame, "dev-tight", body, {});
    ASSERT_TRUE(put.ok());
    ASSERT_TRUE(s.startVerifier({"--workers", "1", "--memory-mb", "72", "--lease-ms", "1000", "--max-seconds", "0.5"}));
    auto v = s.waitVerdict(put.value, 60);
    ASSERT_TRUE(v) << s.verifier.rest(1, 0.2);
    EXPECT_EQ(v->kind, "rejected");
    EXPECT_EQ(v->reason, "too-long");
    EXPECT_TRUE(s.levelStars("dev-tight").empty());
    // Its worker was replaced, and the new one verifies an ordinary win in the same memory.
    EXPECT_TRUE(s.verifier.waitFor(1, "msg=\"worker died\" slot=0", 10)) << s.verifier.rest(1, 0.2);
    EXPECT_TRUE(s.verifier.waitFor(1, "msg=\"worker started\" slot=0", 10)) << s.verifier.rest(1, 0.2);
    auto fine = s.store->putReplay(kGame, "dev-tight", winningReplays().at("Level1"), {});
    ASSERT_TRUE(fine.ok());
    auto ok = s.waitVerdict(fine.value, 30);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->kind, "verified");
    EXPECT_EQ(s.levelStars("dev-tight").size(), 1u);
    s.verifier.kill(SIGTERM);
    EXPECT_EQ(s.verifier.wait(30), 0);
}

INSTANTIATE_TEST_SUITE_P(Stores, KilledWorker, ::testing::Values("sqlite", "redis"));

} // namespace

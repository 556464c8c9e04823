// The replay queue and the verified boards, both engines: each replay stored and queued once, taken
// under a lease, decided once whatever is delivered twice, ranked by verified stars.
#include "OnlineFixture.h"
#include "ScoreService.h"

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono;

// sys_days turns the date into midnight UTC and the hour is added to that, so the result does not
// depend on the machine's time zone. The default of noon keeps the constants below away from a day
// boundary.
int64_t msAt(year_month_day d, int hour = 12) {
    return duration_cast<milliseconds>((sys_days{d} + hours(hour)).time_since_epoch()).count();
}

// Passed as the current time to the board queries, so the week board covers Monday 28 December
// 2026 to Sunday 3 January 2027 whatever the real clock says. The offsets the tests add or
// subtract, two hours at most, stay inside that week.
const int64_t kNow = msAt(2026y / 12 / 31);     // a Thursday of week 2026-W53
// The Sunday that closes W51, two ISO weeks before the week of kNow: what is verified then counts
// for all time but not for this week.
const int64_t kLastWeek = msAt(2026y / 12 / 20); // 2026-W51

// Runs each test once per engine, named by the parameter. The helpers put, take and verify work on
// store, while open() can make a second store on the same data to stand for another process.
class QueueTest : public ::testing::TestWithParam<std::string> {
  protected:
    std::string dir;
    test::RedisServer redis;
    std::unique_ptr<scores::Store> store;
    const std::string game = "33";
    // Gives a new store on this test's file or Redis port, without setting limits of its own. A
    // failure is only recorded with EXPECT, as ASSERT cannot be used in a function that returns a
    // value, so the caller must check for null.
    std::unique_ptr<scores::Store> open() {
        std::string err;
        std::unique_ptr<scores::Store> s;
        if (GetParam() == "sqlite") {
            s = scores::openSqlite(dir + "/s.sqlite3", {}, err);
        } else {
            scores::RedisConfig rc;
            rc.port = redis.port;
            s = scores::openRedis(rc, err);
        }
        EXPECT_TRUE(s) << err;
        return s;
    }
    // The skip comes before anything is created, and Redis must run before open(), which reads its
    // port. After a skip or a failed ASSERT here GoogleTest leaves out the test body but still
    // calls TearDown, then perhaps with a null store.
    void SetUp() override {
        if (GetParam() == "redis" && !test::RedisServer::available()) GTEST_SKIP() << "redis-server is not installed";
        dir = test::freshDir("queue");
        if (GetParam() == "redis") ASSERT_TRUE(redis.start());
        store = open();
        ASSERT_TRUE(store);
    }
    // The store goes first, so that it lets go of its file or connection before the server is
    // stopped and the directory deleted.
    void TearDown() override {
        store.reset();
        redis.child.stop();
        std::filesystem::remove_all(dir);
    }
    std::string put(const std::string& device, const std::string& body) {
        auto id = store->putReplay(game, device, body, {});
        EXPECT_TRUE(id.ok()) << id.error;
        return id.value;
    }
    // An empty result means that nothing could be taken, which is not an error: ok() must hold in
    // that case too. The default lease of 60 seconds outlasts a test, and a blockMs of 0 asks for
    // no waiting.
    std::optional<scores::QueuedReplay> take(const std::string& worker = "w1", int leaseMs = 60000, int blockMs = 0) {
        auto q = store->takeReplay(game, worker, leaseMs, blockMs);
        EXPECT_TRUE(q.ok()) << q.error;
        return q.value;
    }
    // One replay of the device through the whole queue: put, taken, verified with stars at nowMs.
    void verify(const std::string& device, const std::string& scene, int stars, int64_t nowMs) {
        // The id is derived from the body, so scene, device, stars and time all go into it. Two
        // calls with the same body would make one replay, and the second take() would find
        // nothing.
        put(device, R"({"scene":")" + scene + R"(","device":")" + device + R"(","stars":)" + std::to_string(stars) +
                        R"(,"at":)" + std::to_string(nowMs) + "}");
        // Takes whatever the queue hands out, so the queue must be empty when verify is called;
        // otherwise the stars would go to another replay.
        auto q = take();
        ASSERT_TRUE(q);
        ASSERT_TRUE(store->finishReplay(*q, {"verified", stars, "", scene, "B1"}, nowMs).ok());
    }
    // Uses kNow for the week board too, so a verdict dated kNow + 2000 is still seen as this
    // week's.
    scores::BoardPage top(scores::Period p = scores::Period::All, const std::string& cursor = "", int limit = 10) {
        auto b = store->verifiedTop(game, p, cursor, limit, kNow);
        EXPECT_TRUE(b.ok()) << b.error;
        return b.value;
    }
    static std::vector<std::string> devices(const scores::BoardPage& b) {
        std::vector<std::string> out;
        for (auto& r : b.rows)
            out.push_back(r.device);
        return out;
    }
};

// Follows one body through put, take and finish, repeating each step to show that the repeats
// leave status, board and counts as they were.
TEST_P(QueueTest, EachReplayIsStoredQueuedAndDecidedOnce) {
    const std::string body = R"({"format":1,"scene":"Level1"})";
    std::string id = put("dev", body);
    EXPECT_EQ(id, scores::replayIdOf(body));
    EXPECT_EQ(id.size(), 64u);
    EXPECT_EQ(put("dev", body), id); // known: not stored or queued again
    // A queued replay is known but has no verdict yet, which shows as an empty value.
    EXPECT_FALSE(store->replayStatus(game, id).value);

    auto q = take();
    ASSERT_TRUE(q);
    EXPECT_EQ(q->id, id);
    EXPECT_EQ(q->body, body);
    EXPECT_EQ(q->device, "dev");
    EXPECT_EQ(q->deliveries, 1);
    EXPECT_FALSE(take("w2")); // leased to w1, and nothing else queued

    ASSERT_TRUE(store->finishReplay(*q, {"verified", 3, "", "Level1", "B1"}, kNow).ok());
    // A retry, or a worker with another verdict, changes nothing.
    ASSERT_TRUE(store->finishReplay(*q, {"verified", 3, "", "Level1", "B1"}, kNow + 1000).ok());
    // The late verdict is answered with ok, so a slow worker sees no error, yet the status below
    // must still be verified with 3 stars.
    ASSERT_TRUE(store->finishReplay(*q, {"rejected", 0, "loses", "Level1", "B1"}, kNow + 2000).ok());
    EXPECT_EQ(put("dev", body), id);
    EXPECT_FALSE(take());

    auto v = store->replayStatus(game, id).value;
    ASSERT_TRUE(v);
    EXPECT_EQ(v->kind, "verified");
    EXPECT_EQ(v->stars, 3);
    auto b = top();
    ASSERT_EQ(b.rows.size(), 1u);
    EXPECT_EQ(b.rows[0].stars, 3);
    EXPECT_EQ(b.rows[0].rank, 1);
    // The time of the first finish, not that of the retry at kNow + 1000.
    EXPECT_EQ(b.rows[0].reachedMs, kNow);
    EXPECT_EQ(b.total, 1);
    auto levels = store->deviceLevels(game, "dev").value;
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0].scene, "Level1");
    EXPECT_EQ(levels[0].stars, 3);
    EXPECT_EQ(levels[0].verifiedMs, kNow);

    auto c = store->replayCounts(game);
    ASSERT_TRUE(c.ok()) << c.error;
    // Received counts puts, queued counts distinct replays: the same body was put three times but
    // queued once.
    EXPECT_EQ(c.value.received, 3);
    EXPECT_EQ(c.value.queued, 1);
    EXPECT_EQ(c.value.verified, 1);
    EXPECT_EQ(c.value.pending, 0);
    EXPECT_TRUE(c.value.rejected.empty());

    // Unknown ids and verdicts are refused, never guessed at.
    scores::QueuedReplay ghost{std::string(64, 'a'), game, "dev", "", "", 1};
    // The id has the right length but was not put, so there is no replay to decide.
    EXPECT_FALSE(store->finishReplay(ghost, {"verified", 3, "", "Level1", "B1"}, kNow).ok());
    // An unknown kind is refused even for a replay already decided, unlike the late "rejected"
    // above, which was accepted and had no effect.
    EXPECT_FALSE(store->finishReplay(*q, {"maybe", 3, "", "Level1", "B1"}, kNow).ok());
    EXPECT_FALSE(store->replayStatus(game, ghost.id).value);
}

TEST_P(QueueTest, ALeaseThatRunsOutGoesToAnotherWorkerAndCountsOnce) {
    std::string id = put("dev", R"({"n":1})");
    auto first = take("w1", 200);
    ASSERT_TRUE(first);
    // w1 goes silent; w2, on a store of its own (another process), waits for the lease to run out.
    auto other = open();
    // The clock starts after w1's lease of 200 ms has begun, so the wait measured here can be a
    // little shorter than the lease. The check below therefore asks for 150 ms only.
    auto start = steady_clock::now();
    std::optional<scores::QueuedReplay> second;
    // A take that blocks for a second may still come back empty, so it is repeated, for about five
    // seconds at most.
    while (!second && steady_clock::now() - start < seconds(5)) {
        auto q = other->takeReplay(game, "w2", 200, 1000);
        ASSERT_TRUE(q.ok()) << q.error;
        second = q.value;
    }
    ASSERT_TRUE(second);
    EXPECT_EQ(second->id, id);
    EXPECT_EQ(second->deliveries, 2);
    EXPECT_GE(steady_clock::now() - start, milliseconds(150));
    // Both finish; the first verdict holds, applied once.
    ASSERT_TRUE(other->finishReplay(*second, {"verified", 2, "", "Level3", "B1"}, kNow).ok());
    // w1 still holds the replay from its first delivery. Its finish is accepted although the lease
    // went to w2, and reachedMs below stays kNow, not kNow + 5.
    ASSERT_TRUE(store->finishReplay(*first, {"verified", 2, "", "Level3", "B1"}, kNow + 5).ok());
    auto b = top();
    ASSERT_EQ(b.rows.size(), 1u);
    EXPECT_EQ(b.rows[0].stars, 2);
    EXPECT_EQ(b.rows[0].reachedMs, kNow);
    EXPECT_EQ(top(scores::Period::Week).rows[0].stars, 2);
    EXPECT_EQ(store->replayCounts(game).value.verified, 1);
    EXPECT_FALSE(take("w3", 1));
}

TEST_P(QueueTest, ATakeWaitsForAReplayQueuedMeanwhile) {
    auto other = open(); // another front of the same store
    // Either order passes: a put that lands first is taken at once, a later one must wake the take
    // within its 5000 ms.
    std::thread later([&] { other->putReplay(game, "dev", R"({"n":2})", {}); });
    auto q = take("w1", 60000, 5000);
    // Joined before the ASSERT, which returns from the test when it fails: destroying a thread
    // that is still joinable ends the whole program.
    later.join();
    ASSERT_TRUE(q);
    EXPECT_EQ(q->body, R"({"n":2})");
}

TEST_P(QueueTest, HeldReplaysWaitForTheirBuild) {
    std::string id = put("dev", R"({"n":3})");
    auto q = take();
    ASSERT_TRUE(q);
    // "held" takes the replay out of the queue without a final verdict. The last field names the
    // build it waits for, and requeueHeld matches its list against that.
    ASSERT_TRUE(store->finishReplay(*q, {"held", 0, "", "Level2", "B9"}, kNow).ok());
    EXPECT_EQ(store->replayStatus(game, id).value->kind, "held");
    EXPECT_EQ(store->replayCounts(game).value.held, 1);
    EXPECT_FALSE(take());
    // The result is the number of replays put back: none for a list without B9, one once B9 is in
    // it.
    EXPECT_EQ(store->requeueHeld(game, {"B8"}).value, 0);
    EXPECT_EQ(store->requeueHeld(game, {"B8", "B9"}).value, 1);
    EXPECT_EQ(store->requeueHeld(game, {"B9"}).value, 0); // once
    EXPECT_EQ(store->replayCounts(game).value.held, 0);
    auto again = take();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id, id);
    // Unlike a verified verdict, a held one gives way to the next.
    ASSERT_TRUE(store->finishReplay(*again, {"verified", 1, "", "Level2", "B9"}, kNow).ok());
    EXPECT_EQ(store->replayStatus(game, id).value->kind, "verified");
    EXPECT_EQ(top().rows.at(0).stars, 1);
}

TEST_P(QueueTest, RejectionsAreCountedByReasonAndRankNothing) {
    for (auto reason : {"loses", "counters", "loses"}) {
        // The random number makes the two "loses" bodies differ; the same body again would be
        // known and not queued, leaving take() empty.
        put("dev", std::string(R"({"r":")") + reason + std::to_string(rand()) + "\"}");
        auto q = take();
        ASSERT_TRUE(q);
        ASSERT_TRUE(store->finishReplay(*q, {"rejected", 0, reason, "Level1", "B1"}, kNow).ok());
    }
    auto c = store->replayCounts(game).value;
    EXPECT_EQ(c.rejected["loses"], 2);
    EXPECT_EQ(c.rejected["counters"], 1);
    EXPECT_EQ(top().total, 0);
    EXPECT_TRUE(store->deviceLevels(game, "dev").value.empty());
}

TEST_P(QueueTest, TotalsAreBestStarsPerLevelAllTimeAndThisWeek) {
    verify("old", "Level1", 3, kLastWeek);         // all-time 3, not this week
    verify("new", "Level1", 2, kNow - 3600000);    // this week
    verify("new", "Level2", 1, kNow);              // 3 in all, reached later than "old"
    verify("new", "Level1", 1, kNow);              // lower: the best stays
    verify("mid", "Level1", 1, kNow - 7200000);
    // "old" and "new" both have 3 stars, and "old" got there first. The 1 star for "new" on Level1
    // neither lowers its 2 nor adds to it: 2 + 1 from Level2 makes 3.
    auto all = top();
    EXPECT_EQ(devices(all), (std::vector<std::string>{"old", "new", "mid"}));
    EXPECT_EQ(all.rows[1].stars, 3);
    EXPECT_EQ(all.rows[1].rank, 2);
    EXPECT_EQ(all.rows[1].reachedMs, kNow);
    auto week = top(scores::Period::Week);
    EXPECT_EQ(devices(week), (std::vector<std::string>{"new", "mid"}));
    EXPECT_EQ(week.rows[0].stars, 3);
    EXPECT_EQ(week.total, 2);
    // Equal stars again: the all-time total keeps its time; this week it counts as this week's.
    verify("old", "Level1", 3, kNow + 500);
    EXPECT_EQ(top().rows.at(0).reachedMs, kLastWeek);
    // "old" now has 3 stars this week, reached at kNow + 500, so it stands behind "new", which had
    // them at kNow.
    EXPECT_EQ(devices(top(scores::Period::Week)), (std::vector<std::string>{"new", "old", "mid"}));
    // The same total reached earlier ranks first: "old" improves and passes nobody it tied with.
    verify("mid", "Level2", 2, kNow + 1000); // 3, reached last
    EXPECT_EQ(devices(top()), (std::vector<std::string>{"old", "new", "mid"}));
    // Stars outweigh time: 1 + 2 + 1 makes 4, ahead of the two totals of 3 reached earlier.
    verify("mid", "Level3", 1, kNow + 2000); // 4: first
    EXPECT_EQ(devices(top()), (std::vector<std::string>{"mid", "old", "new"}));
    auto levels = store->deviceLevels(game, "new").value;
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[0].stars, 2); // Level1 kept its best
    EXPECT_EQ(levels[1].scene, "Level2");
}

TEST_P(QueueTest, PagesFollowTheCursorAndAroundShowsNeighbours) {
    // 25 devices: d00 has 25 stars ... d24 has 1 (over several levels of 3 stars at most).
    for (int i = 0; i < 25; ++i) {
        char dev[8];
        std::snprintf(dev, sizeof dev, "d%02d", i);
        int left = 25 - i;
        // Splits the total into levels of at most 3 stars: d00 gets eight levels of 3 and one of
        // 1, d24 a single level of 1. As the totals all differ, time decides no rank here.
        for (int level = 1; left > 0; ++level) {
            verify(dev, "Level" + std::to_string(level), std::min(3, left), kNow + i);
            left -= std::min(3, left);
        }
    }
    std::vector<std::string> seen;
    std::string cursor;
    int pages = 0;
    // An empty cursor asks for the first page and an empty next ends the walk: 10, 10 and 5 rows
    // make three pages. The bound of 10 stops a cursor that would go round for ever.
    do {
        auto page = top(scores::Period::All, cursor, 10);
        EXPECT_EQ(page.total, 25);
        for (auto& r : page.rows) {
            // Before the push, seen.size() is the row's index on the whole board: the first row of
            // the second page has 10 before it, so rank 11 and 15 stars.
            EXPECT_EQ(r.rank, int64_t(seen.size()) + 1);
            EXPECT_EQ(r.stars, 25 - int64_t(seen.size()));
            seen.push_back(r.device);
        }
        cursor = page.next;
        ++pages;
    } while (!cursor.empty() && pages < 10);
    EXPECT_EQ(pages, 3);
    ASSERT_EQ(seen.size(), 25u);
    EXPECT_EQ(seen.front(), "d00");
    EXPECT_EQ(seen.back(), "d24");
    // A malformed cursor must be an error, not a silent first page. Among these are plain text,
    // negative numbers and the largest int64 value.
    for (const char* bad : {"not-a-cursor", "3.5", "-1.0.", "9223372036854775807.0.", "3.0.zz", "3.-4.00"})
        EXPECT_FALSE(store->verifiedTop(game, scores::Period::All, bad, 10, kNow).ok()) << bad;

    auto around = store->verifiedAround(game, scores::Period::All, "d11", 2, kNow);
    ASSERT_TRUE(around.ok()) << around.error;
    // Two rows on either side of d11, which has rank 12, so the page starts at rank 10.
    EXPECT_EQ(devices(around.value), (std::vector<std::string>{"d09", "d10", "d11", "d12", "d13"}));
    EXPECT_EQ(around.value.rows[0].rank, 10);
    EXPECT_FALSE(around.value.next.empty());
    auto edge = store->verifiedAround(game, scores::Period::All, "d00", 2, kNow).value;
    // At the top the window is cut, not shifted: nobody stands above d00, so three rows come back
    // instead of five.
    EXPECT_EQ(devices(edge), (std::vector<std::string>{"d00", "d01", "d02"}));
    EXPECT_EQ(edge.rows[0].rank, 1);
    auto last = store->verifiedAround(game, scores::Period::All, "d24", 1, kNow).value;
    EXPECT_EQ(devices(last), (std::vector<std::string>{"d23", "d24"}));
    EXPECT_TRUE(last.next.empty());
    EXPECT_TRUE(store->verifiedAround(game, scores::Period::All, "nobody", 2, kNow).value.rows.empty());
    // The cursor of a page goes on from the row after it.
    auto after = top(scores::Period::All, edge.next, 2);
    EXPECT_EQ(devices(after), (std::vector<std::string>{"d03", "d04"}));
    EXPECT_EQ(after.rows[0].rank, 4);
}

TEST_P(QueueTest, ReplaysPayTheRequestBuckets) {
    store.reset();
    std::string err;
    // Each device may send two requests at once and regains one a second. Both puts below share
    // one address and pass despite its 0 and 1, so the address does not limit them.
    scores::Limits limits{/*device*/ 1, 2, /*address*/ 0, 1};
    store = GetParam() == "sqlite" ? scores::openSqlite(dir + "/s.sqlite3", limits, err) : [&] {
        scores::RedisConfig rc;
        rc.port = redis.port;
        rc.limits = limits;
        return scores::openRedis(rc, err);
    }();
    ASSERT_TRUE(store) << err;
    EXPECT_TRUE(store->putReplay(game, "dev", "{}", {"dev", "10.0.0.1"}).ok());
    // The known body is not queued again but still pays, which is why the third put finds the
    // device's bucket empty.
    EXPECT_TRUE(store->putReplay(game, "dev", "{}", {"dev", "10.0.0.1"}).ok());
    auto refused = store->putReplay(game, "dev", R"({"n":1})", {"dev", "10.0.0.1"});
    EXPECT_EQ(refused.kind, refused.Limited);
    EXPECT_GT(refused.retryAfter, 0);
    EXPECT_EQ(store->replayCounts(game).value.queued, 1); // the refused one was not taken
}

// The parameter becomes the last part of the test name, so one engine can be chosen with a filter
// on "/sqlite" or "/redis".
INSTANTIATE_TEST_SUITE_P(Engines, QueueTest, ::testing::Values("sqlite", "redis"),
                         [](const auto& info) { return info.param; });

TEST(IsoWeek, WeeksBelongToTheYearOfTheirThursday) {
    struct Case {
        year_month_day day;
        const char* week;
    } cases[] = {{2026y / 12 / 31, "2026-W53"}, {2027y / 1 / 3, "2026-W53"},  {2027y / 1 / 4, "2027-W01"},
                 {2025y / 12 / 29, "2026-W01"}, {2021y / 1 / 3, "2020-W53"},  {2024y / 6 / 15, "2024-W24"}};
    // Checks the first and the last millisecond of each UTC day, 86399999 being a day less one. 3
    // January 2027 is a Sunday whose week has its Thursday on 31 December 2026, hence 2026-W53;
    // the Monday after it opens 2027-W01.
    for (auto& c : cases) {
        EXPECT_EQ(scores::isoWeek(msAt(c.day, 0)), c.week);
        EXPECT_EQ(scores::isoWeek(msAt(c.day, 0) + 86399999), c.week);
    }
}

} // namespace

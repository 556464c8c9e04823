// The replay outbox: wins kept across runs until the service acknowledges them, sent once, bounded,
// whole after a kill at any moment, and deaf to files that are not its own.
#include "OutboxFixture.h"
#include "engine/Runner.h"

#include <fstream>
#include <random>
#include <sstream>
#include <set>

namespace {

using test::replayBody;

std::string offline() { return "http://127.0.0.1:" + std::to_string(test::freeLoopbackPort()); }

struct OutboxTest : test::OutboxFixture {};

TEST_F(OutboxTest, OfflineWinIsKeptSentAtTheNextStartAndNeverAgain) {
    test::ReplayEndpoint service(eng::Settings::get().getString("cipher.hashKey"));
    const std::string body = replayBody("Level1", 1);
    const std::string id = test::digestHex(EVP_sha256(), body);

    // Offline: the request fails, the entry stays, and the sender keeps trying with back-off.
    auto& first = restart(offline());
    ReplayOutboxSender::keepWin("Level1", body);
    ASSERT_TRUE(runUntil([&] { return first.failures() >= 2; }));
    EXPECT_EQ(kept(), 1u);
    EXPECT_TRUE(std::filesystem::exists(outboxDir() + "/" + id + ".replay"));

    // The next start, online: sent once, with the request the service expects, and gone.
    auto& second = restart(service.base());
    ASSERT_TRUE(runUntil([&] { return second.idle(); }));
    ASSERT_EQ(service.seen().size(), 1u);
    const auto s = service.seen()[0];
    EXPECT_EQ(s.body, body);
    EXPECT_EQ(s.contentType, "application/json");
    EXPECT_EQ(s.target.rfind("/api/services/replay?deviceid=" + eng::platform::deviceId() + "&gameid=33&hash=" +
                                 test::digestHex(EVP_md5(), eng::Settings::get().getString("cipher.hashKey") + body) +
                                 "&t=",
                             0),
              0u)
        << s.target;
    EXPECT_EQ(service.acked(id), 1);
    EXPECT_EQ(kept(), 0u);

    // A third start and another win: only the new win goes out.
    auto& third = restart(service.base());
    ReplayOutboxSender::keepWin("Level2", replayBody("Level2", 2));
    ASSERT_TRUE(runUntil([&] { return third.idle(); }));
    runFor(0.2);
    EXPECT_EQ(service.seen().size(), 2u);
    EXPECT_EQ(service.acked(id), 1);
}

TEST_F(OutboxTest, RepliesThatDoNotNameTheIdKeepTheEntryAndRefusalsDropIt) {
    test::ReplayEndpoint service(eng::Settings::get().getString("cipher.hashKey"));
    struct Case {
        std::string mode;
        bool keeps;
    };
    for (const Case& c : std::vector<Case>{{"503", true}, {"429", true}, {"500", true}, {"other-id", true},
                                           {"400", false}, {"413", false}}) {
        SCOPED_TRACE(c.mode);
        std::filesystem::remove_all(outboxDir());
        service.mode(c.mode);
        auto& sender = restart(service.base());
        ReplayOutboxSender::keepWin("Level1", replayBody("Level1", 7));
        const size_t before = service.seen().size();
        if (c.keeps) {
            // tried again after a wait, and still kept
            ASSERT_TRUE(runUntil([&] { return sender.failures() >= 2; }));
            EXPECT_GE(service.seen().size(), before + 2);
            EXPECT_EQ(kept(), 1u);
        } else {
            ASSERT_TRUE(runUntil([&] { return sender.idle(); }));
            EXPECT_EQ(kept(), 0u);
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
                return l.find("Replay outbox: dropped") != std::string::npos &&
                       l.find("(HTTP " + c.mode + ")") != std::string::npos;
            }));
        }
    }
    // The service back: what was kept goes out, and a refused entry does not hold up the one behind it.
    service.mode("ok");
    std::filesystem::remove_all(outboxDir());
    {
        ReplayOutbox box(outboxDir(), {});
        std::string err;
        // no JSON: the endpoint refuses it with 400
        ASSERT_TRUE(box.add("Level3", "not a replay", err)) << err;
        ASSERT_TRUE(box.add("Level4", replayBody("Level4", 4), err)) << err;
    }
    auto& sender = restart(service.base());
    ASSERT_TRUE(runUntil([&] { return sender.idle(); }));
    EXPECT_EQ(kept(), 0u);
    EXPECT_EQ(service.acked(test::digestHex(EVP_sha256(), replayBody("Level4", 4))), 1);
}

// The game as it runs: a headless run of Level1 playing its shipped winning input.
TEST_F(OutboxTest, AHeadlessWinOfALevelIsKeptAndSentWhenTheRunAsksForIt) {
    test::ReplayEndpoint service(eng::Settings::get().getString("cipher.hashKey"));
    for (bool asked : {false, true}) {
        SCOPED_TRACE(asked);
        const std::string runDir = dataDir + (asked ? "/asked" : "/not-asked");
        std::filesystem::create_directories(runDir);
        const std::string settings = runDir + "/settings.json";
        std::ofstream(settings) << nlohmann::json{{"scoreService", {{"baseUrl", service.base()}}},
                                                  {"replayOutbox", {{"startWithEngine", asked}}}}.dump();
        eng::RunOptions o;
        o.scene = "Level1";
        o.inputFile = std::string(QUIVER_SOURCE_DIR) + "/assets/solutions/Level1.json";
        o.settingsFile = settings;
        o.dataDir = runDir;
        o.environmentSettings = false;
        eng::HeadlessRun run(o);
        const size_t before = service.seen().size();
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool won = false;
        while (std::chrono::steady_clock::now() < end && !(won && (!asked || service.seen().size() > before))) {
            run.step();
            won = won || run.result()["game"].value("gamewin", false);
            if (won) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(won);
        if (!asked) {
            for (int i = 0; i < 60; ++i)
                run.step();
            EXPECT_EQ(service.seen().size(), before);
            EXPECT_FALSE(std::filesystem::exists(runDir + "/replays"));
            continue;
        }
        ASSERT_EQ(service.seen().size(), before + 1);
        const auto sent = service.seen().back();
        EXPECT_EQ(sent.status, 200);
        EXPECT_EQ(service.acked(sent.id), 1);
        auto body = nlohmann::json::parse(sent.body);
        EXPECT_EQ(body["scene"], "Level1");
        EXPECT_GE(body["claimed"]["stars"].get<int>(), 1);
        // acknowledged: the entry is gone once the reply is read
        auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!ReplayOutbox(runDir + "/replays", {}).entries().empty() && std::chrono::steady_clock::now() < gone)
            run.step();
        EXPECT_TRUE(ReplayOutbox(runDir + "/replays", {}).entries().empty());
    }
}

TEST_F(OutboxTest, TheFirstSceneSendsWhatEarlierRunsKept) {
    test::ReplayEndpoint service(eng::Settings::get().getString("cipher.hashKey"));
    std::string err;
    ASSERT_TRUE(ReplayOutbox(outboxDir(), {}).add("Level3", replayBody("Level3", 3), err));
    pointAt(service.base());
    engine->loadBuildList(engine->assetsDir() + "/build.json");
    engine->loadSceneNow(engine->buildList()[0].name);
    ASSERT_TRUE(runUntil([&] { return kept() == 0; }));
    EXPECT_EQ(service.acked(test::digestHex(EVP_sha256(), replayBody("Level3", 3))), 1);
}

TEST(OutboxBackoff, GrowsDoublingToItsCapWithJitterInTheUpperHalf) {
    ReplayOutboxSender::Backoff b{2, 60};
    struct Case {
        int failures;
        double full;
    };
    for (Case c : std::vector<Case>{{1, 2}, {2, 4}, {3, 8}, {5, 32}, {6, 60}, {40, 60}}) {
        EXPECT_DOUBLE_EQ(b.delay(c.failures, 1.0), c.full) << c.failures;
        EXPECT_DOUBLE_EQ(b.delay(c.failures, 0.0), c.full / 2) << c.failures;
    }
}

struct OutboxStore : ::testing::Test {
    std::string dir = test::freshDir("outbox");
    std::vector<std::string> warnings;
    int sink = -1;
    void SetUp() override {
        eng::log::setStdout(false);
        sink = eng::log::addSink([this](eng::log::Level l, std::string_view s) {
            if (l == eng::log::Level::Warn) warnings.emplace_back(s);
        });
    }
    void TearDown() override {
        eng::log::removeSink(sink);
        eng::log::setStdout(true);
        std::filesystem::remove_all(dir);
    }
    std::vector<std::string> scenes(const ReplayOutbox& box) {
        std::vector<std::string> out;
        for (auto& e : box.entries())
            out.push_back(e.scene + "#" + std::to_string(nlohmann::json::parse(e.body)["seed"].get<int>()));
        return out;
    }
};

TEST_F(OutboxStore, FullOutboxDropsTheOldestOfTheSameLevelElseTheOldest) {
    ReplayOutbox box(dir, {3, 1 << 20});
    std::string err;
    for (auto [scene, n] : std::vector<std::pair<std::string, int>>{{"Level2", 1}, {"Level1", 2}, {"Level1", 3}})
        ASSERT_TRUE(box.add(scene, replayBody(scene, n), err)) << err;
    ASSERT_TRUE(box.add("Level1", replayBody("Level1", 4), err));
    EXPECT_EQ(scenes(box), (std::vector<std::string>{"Level2#1", "Level1#3", "Level1#4"}));
    ASSERT_TRUE(box.add("Level5", replayBody("Level5", 5), err));
    EXPECT_EQ(scenes(box), (std::vector<std::string>{"Level1#3", "Level1#4", "Level5#5"}));
    // The same body again is kept once.
    ASSERT_TRUE(box.add("Level5", replayBody("Level5", 5), err));
    EXPECT_EQ(box.entries().size(), 3u);

    // The byte cap: two large bodies of one level do not fit beside each other; one too large for
    // the whole outbox is refused, and nothing kept is dropped for it.
    ReplayOutbox small(dir + "/small", {64, 5000});
    ASSERT_TRUE(small.add("Level2", replayBody("Level2", 1, 2500), err));
    ASSERT_TRUE(small.add("Level1", replayBody("Level1", 2, 1000), err));
    ASSERT_TRUE(small.add("Level1", replayBody("Level1", 3, 2000), err));
    EXPECT_EQ(scenes(small), (std::vector<std::string>{"Level2#1", "Level1#3"}));
    EXPECT_FALSE(small.add("Level3", replayBody("Level3", 4, 6000), err));
    EXPECT_NE(err.find("larger than the outbox"), std::string::npos);
    EXPECT_EQ(small.entries().size(), 2u);
}

TEST_F(OutboxStore, FilesThatAreNotWholeEntriesAreSkippedWithAWarning) {
    ReplayOutbox box(dir, {});
    std::string err;
    const std::string good = *box.add("Level1", replayBody("Level1", 1), err);
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir + "/" + name, std::ios::binary) << text;
    };
    const std::string other = test::digestHex(EVP_sha256(), "x");
    write(other + ".replay", "{\"seq\":1,\"scene\":\"Level1\",\"body\":\"not x\"}"); // body is not its name
    write(std::string(64, 'b') + ".replay", "{\"seq\":1,\"scene\":");             // cut short
    write(std::string(64, 'c') + ".replay", "[1,2,3]");                            // foreign JSON
    write("notes.txt", "hello");
    write(std::string(64, 'D') + ".replay", "{}"); // upper case: not a name this outbox writes
    std::filesystem::create_directory(dir + "/" + std::string(64, 'e') + ".replay");
    // a kill in the middle of a write leaves a temporary of a process that is gone
    write(good + ".replay.tmp-999999999", "{\"seq\":");

    auto kept = box.entries();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].id, good);
    EXPECT_EQ(warnings.size(), 6u);
    EXPECT_FALSE(std::filesystem::exists(dir + "/" + good + ".replay.tmp-999999999"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/notes.txt")); // not ours: left alone
    EXPECT_FALSE(box.remove("../notes")); // removal takes ids only
    EXPECT_TRUE(std::filesystem::exists(dir + "/notes.txt"));
}

// A child adds wins and acknowledges them in a loop and is SIGKILLed at a random moment; after each
// kill the outbox holds only whole entries, and every win whose keeping finished and whose removal
// had not begun is there.
TEST_F(OutboxStore, AKillAtAnyMomentLeavesWholeEntriesAndLosesNoKeptWin) {
    std::mt19937 rng(12345);
    int round = 0;
    for (; round < 30; ++round) {
        int pipeFd[2];
        ASSERT_EQ(::pipe(pipeFd), 0);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(pipeFd[0]);
            ReplayOutbox box(dir, {4, 1 << 20});
            std::string err;
            auto say = [&](const std::string& s) { (void)!::write(pipeFd[1], (s + "\n").data(), s.size() + 1); };
            for (int n = round * 1000;; ++n) {
                std::string scene = "Level" + std::to_string(n % 3);
                if (auto id = box.add(scene, replayBody(scene, n, 200), err)) say("kept " + *id);
                auto all = box.entries();
                if (n % 2 == 0 && !all.empty()) {
                    say("removing " + all.front().id);
                    box.remove(all.front().id);
                }
            }
        }
        ::close(pipeFd[1]);
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(200, 20000)(rng)));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        std::string said;
        char buf[4096];
        for (ssize_t n; (n = ::read(pipeFd[0], buf, sizeof buf)) > 0;)
            said.append(buf, size_t(n));
        ::close(pipeFd[0]);

        // The last win whose keeping was reported, unless its removal began, must be there; the
        // rest may have been dropped to fit the cap.
        std::string lastKept;
        std::set<std::string> removing;
        std::istringstream in(said);
        for (std::string verb, id; in >> verb >> id;) {
            if (verb == "kept") lastKept = id;
            else removing.insert(id);
        }
        ReplayOutbox box(dir, {4, 1 << 20});
        auto entries = box.entries();
        ASSERT_TRUE(warnings.empty()) << "round " << round << ": " << warnings.front();
        EXPECT_LE(entries.size(), 5u); // the cap, plus one kept before room was made
        if (!lastKept.empty() && !removing.count(lastKept)) {
            EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](auto& e) { return e.id == lastKept; }))
                << "round " << round;
        }
        for (auto& f : std::filesystem::directory_iterator(dir))
            EXPECT_EQ(f.path().extension(), ".replay") << f.path(); // no temporary left behind
    }
}

} // namespace

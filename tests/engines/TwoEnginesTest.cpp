// Two engines in one process share nothing a game changes: two levels played with their winning
// input, frames interleaved on one thread and side by side on two threads, each end with the RESULT
// the level gives when it runs alone in a `quiver` process of its own.
#include "../support/Headless.h"
#include "engine/Runner.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <SDL_thread.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

struct Play {
    const char* level;
    double seconds;
};
// Different levels, so a value leaking from one engine into the other changes an outcome: level 3
// is won by one arrow, level 4 needs two (and has two enemies).
constexpr Play kPlays[] = {{"Level3", 8}, {"Level4", 12}};

struct TwoEngines : ::testing::Test {
    fs::path root;
    nlohmann::json alone[2];

    void SetUp() override {
        root = fs::temp_directory_path() / ("quiver-two-engines-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        for (int i = 0; i < 2; ++i) {
            alone[i] = test::runResult(args(i), (root / ("alone" + std::to_string(i))).string());
            ASSERT_TRUE(alone[i].is_object()) << kPlays[i].level;
            ASSERT_EQ(alone[i]["game"]["gamewin"], true) << alone[i].dump();
        }
    }
    void TearDown() override { fs::remove_all(root); }

    static std::string solution(int i) {
        return std::string(QUIVER_SOURCE_DIR) + "/assets/solutions/" + kPlays[i].level + ".json";
    }
    static std::string args(int i) {
        return std::string("--scene ") + kPlays[i].level + " --input " + solution(i) + " --seconds " +
               std::to_string(kPlays[i].seconds);
    }
    eng::RunOptions options(int i, const std::string& tag) const {
        eng::RunOptions o;
        o.scene = kPlays[i].level;
        o.inputFile = solution(i);
        o.seconds = kPlays[i].seconds;
        o.dataDir = (root / (tag + std::to_string(i))).string();
        return o;
    }
};

TEST_F(TwoEngines, InterleavedOnOneThreadEachEndsAsWhenAlone) {
    eng::HeadlessRun a(options(0, "one-thread")), b(options(1, "one-thread"));
    while (!a.done() || !b.done()) {
        if (!a.done()) a.step();
        if (!b.done()) b.step();
    }
    EXPECT_EQ(a.result(), alone[0]) << a.result().dump();
    EXPECT_EQ(b.result(), alone[1]) << b.result().dump();
}

TEST_F(TwoEngines, OnTwoThreadsEachEndsAsWhenAlone) {
    nlohmann::json results[2];
    std::string errors[2];
    std::thread threads[2];
    for (int i = 0; i < 2; ++i)
        threads[i] = std::thread([&, i] {
            try {
                eng::HeadlessRun run(options(i, "threads"));
                while (!run.done())
                    run.step();
                results[i] = run.result();
            } catch (const std::exception& e) {
                errors[i] = e.what();
            }
            SDL_TLSCleanup(); // SDL keeps per-thread data (its error text) for threads it did not start
        });
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(errors[i], "");
        EXPECT_EQ(results[i], alone[i]) << results[i].dump();
    }
}

} // namespace

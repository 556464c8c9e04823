// The worker loop under the supervisor on a real SQLite store, with verify functions that fail the
// way hostile replays make a worker fail.
#include "ScoreStore.h"
#include "Shadow.h"
#include "Supervisor.h"
#include "Worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
const std::string kGame = "33";

struct TempStore {
    std::string dir, db;
    std::unique_ptr<scores::Store> store;
    explicit TempStore(const std::string& name) {
        dir = (std::filesystem::temp_directory_path() / ("quiver-worker-" + std::to_string(getpid()) + "-" + name)).string();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        db = dir + "/scores.sqlite3";
        std::string error;
        store = scores::openSqlite(db, {}, error);
    }
    ~TempStore() {
        store.reset();
        std::filesystem::remove_all(dir);
    }
    std::optional<scores::ReplayVerdict> waitVerdict(const std::string& id, double seconds) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            auto s = store->replayStatus(kGame, id);
            if (s.ok() && s.value && s.value->kind != "queued") return s.value;
            if (std::chrono::steady_clock::now() > end) return std::nullopt;
            std::this_thread::sleep_for(10ms);
        }
    }
};

// The worker loop under the supervisor, on a real SQLite store: a replay that fills its worker's
// memory and one that crashes its worker end rejected, each after a bounded number of deliveries,
// while an ordinary replay beside them is verified.
TEST(HostileReplay, ExhaustingMemoryOrCrashingTakesDownOnlyItsWorkerAndEndsRejected) {
    const bool shadow = kShadowMemory;
    TempStore s("hostile");
    ASSERT_TRUE(s.store);
    std::map<std::string, std::string> ids;
    for (std::string what : {"hog", "crash", "fine"}) {
        auto put = s.store->putReplay(kGame, "dev-" + what, "{\"what\":\"" + what + "\"}", {});
        ASSERT_TRUE(put.ok()) << put.error;
        ids[what] = put.value;
    }
    pid_t sup = fork();
    ASSERT_GE(sup, 0);
    if (sup == 0) {
        std::string db = s.db;
        verifyd::SupervisorConfig sc;
        sc.workers = 2;
        sc.memoryBytes = shadow ? 0 : uint64_t(256) << 20;
        sc.backoffMin = verifyd::Ms(10);
        int rc = verifyd::supervise(sc, [db](int slot) {
            std::string why;
            auto store = scores::openSqlite(db, {}, why);
            verifyd::WorkerConfig wc{{kGame}, "test:" + std::to_string(getpid()), 300, 50, 3};
            return verifyd::runWorker(
                *store, wc,
                [](const std::string& body) -> scores::ReplayVerdict {
                    if (body.find("hog") != std::string::npos) {
                        std::vector<std::vector<char>> held;
                        for (;;)
                            held.emplace_back(size_t(64) << 20, 1); // until the limit stops it
                    }
                    if (body.find("crash") != std::string::npos) std::abort();
                    return {"verified", 2, "", "Level1", "b"};
                },
                verifyd::stopRequested);
        });
        _exit(rc);
    }
    auto hog = s.waitVerdict(ids["hog"], 30);
    auto crash = s.waitVerdict(ids["crash"], 30);
    auto fine = s.waitVerdict(ids["fine"], 30);
    ::kill(sup, SIGTERM);
    int st = 0;
    waitpid(sup, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    ASSERT_TRUE(fine && crash && (hog || shadow));
    EXPECT_EQ(fine->kind, "verified");
    EXPECT_EQ(crash->kind, "rejected");
    EXPECT_EQ(crash->reason, "too-long");
    if (!shadow) {
        EXPECT_EQ(hog->kind, "rejected");
        EXPECT_EQ(hog->reason, "too-long");
    }
}

} // namespace

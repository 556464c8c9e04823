#pragma once
// Worker processes for the solver, one engine each.
//
// Processes, not threads: the engine and the game keep process-wide mutable state that a second
// engine on another thread would share - the current-engine pointer, the input state, the one seeded
// random source, the template and resource caches, the component registry, settings, the log, the
// preference store, the canvas list, and the game's singletons (`MonoSingleton::Instance`, the
// character sprites, the services' static settings). Forked workers get a copy-on-write copy of the
// loaded program and share nothing, and each one plays exactly like a `quiver` process.
#include "Solver.h"

#include <optional>
#include <sys/types.h>
#include <vector>

namespace solver::detail {

// One request to a worker: inspect the level, or play a sequence of shots from its start.
struct Job {
    int32_t type = 0; // kInspect or kSimulate
    int32_t count = 0;
    Shot shots[kMaxShots];
    static constexpr int32_t kInspect = 0, kSimulate = 1;
};

struct Reply {
    int64_t job = -1;
    Outcome outcome;
    // kInspect: the level (strings cut to fit)
    int32_t buildIndex = -1;
    double archerX = 0, archerY = 0;
    int32_t facingLeft = 0;
    int32_t ammo[3] = {0, 0, 0};
    int32_t enemies = 0;
    int32_t firstKind = 0;
    int32_t cutCount = 0;
    CutPlace cuts[kMaxCutPlaces];
    char name[128] = {};
    char error[512] = {}; // non-empty: the job failed with this message
};

// What every attempt of a search shares.
struct Setup {
    std::string assetsDir, level;
    Timing timing;
    uint64_t seed = 1;
};

class WorkerPool {
  public:
    // Forks `workers` processes that play the level with this timing and seed; with 0 the attempts
    // run in this process, one after another.
    WorkerPool(int workers, Setup setup);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int size() const { return static_cast<int>(workers_.size()); }
    bool inProcess() const { return inProcess_; }
    std::vector<pid_t> pids() const;
    // The level as a worker sees it; throws std::runtime_error with the worker's message.
    LevelInfo inspect();
    // Plays every sequence; outcomes in the same order. A worker that dies marks its shots crashed.
    std::vector<Outcome> run(const std::vector<std::vector<Shot>>& sequences);
    long crashed() const { return crashed_; }
    // Processor seconds the live workers have used so far (user and system), from /proc.
    double workerCpuSeconds() const;
    // The message of the last attempt that failed inside a worker ("" when none did).
    const std::string& lastError() const { return lastError_; }

  private:
    struct Worker {
        pid_t pid = -1;
        int fd = -1;
        std::vector<int64_t> pending; // jobs sent, oldest first
    };
    void spawn();
    // Drops a worker that died; its pending jobs count as crashed. Returns how many there were.
    size_t lose(Worker& w, std::vector<Outcome>* out);

    Setup setup_;
    bool inProcess_ = false;
    std::optional<LevelInfo> local_; // the level, in this process
    std::vector<Worker> workers_;
    long crashed_ = 0;
    int respawns_ = 0;
    std::string lastError_;
};

} // namespace solver::detail

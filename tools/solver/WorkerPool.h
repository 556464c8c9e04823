#pragma once
// Worker threads for the solver, each playing its attempts on engines of its own.
//
// Every attempt is a fresh engine made on the worker's thread, so workers share nothing that an
// engine mutates (scene, physics, input, random stream, settings, preference store, the game's
// services); what they share is loaded data that never changes (templates, pictures, the build list).
#include "Solver.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <vector>

namespace solver::detail {

// What every attempt of a search shares.
struct Setup {
    std::string assetsDir, level;
    Timing timing;
    uint64_t seed = 1;
    // The settings every attempt's engine starts from; unset: those setUpProcess loaded, else those
    // of the engine running on the thread that makes the pool.
    std::optional<nlohmann::json> settings;
};

class WorkerPool {
  public:
    // Starts `workers` threads that play the level with this timing and seed; with 0 the attempts
    // run on the calling thread, one after another.
    WorkerPool(int workers, Setup setup);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int size() const { return static_cast<int>(threads_.size()); }
    bool inProcess() const { return threads_.empty(); }
    // The level as an attempt sees it; throws std::runtime_error naming what is wrong.
    LevelInfo inspect();
    // Plays every sequence; outcomes in the same order. An attempt that throws is marked crashed.
    std::vector<Outcome> run(const std::vector<std::vector<Shot>>& sequences);
    // Plays every scripted input as it stands (its own times); outcomes in the same order.
    std::vector<Outcome> runScripts(const std::vector<nlohmann::json>& scripts);
    long crashed() const { return crashed_; }
    // Processor seconds the worker threads have used so far (user and system).
    double workerCpuSeconds() const;
    // The message of the last attempt that failed ("" when none did).
    const std::string& lastError() const { return lastError_; }

  private:
    void work();
    // Plays attempts 0 .. count-1 of a batch over the workers.
    std::vector<Outcome> runBatch(size_t count, const std::function<Outcome(size_t)>& attempt);

    Setup setup_;
    std::optional<LevelInfo> level_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    // The batch in progress, shared with the workers under mutex_.
    const std::function<Outcome(size_t)>* batch_ = nullptr;
    size_t batchSize_ = 0;
    std::vector<Outcome>* out_ = nullptr;
    size_t next_ = 0, done_ = 0;
    unsigned long long round_ = 0;
    bool stop_ = false;
    long crashed_ = 0;
    std::string lastError_;
};

} // namespace solver::detail

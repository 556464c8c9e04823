/*
 * Plays batches of simulated attempts on worker threads or, with none, on the caller's own. The
 * public calls load the level once, then hand runBatch a function of an attempt's index. runBatch
 * publishes the batch under mutex_, raises round_ and sleeps; workers take indices from next_,
 * play unlocked and store each outcome at its index until done_ reaches the count. The destructor
 * sets stop_ and joins.
 */
#include "WorkerPool.h"

#include <SDL_thread.h>

#include "Simulation.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Settings.h"

#include <pthread.h>
#include <stdexcept>
#include <time.h>

namespace solver::detail {

WorkerPool::WorkerPool(int workers, Setup setup) : setup_(std::move(setup)) {
    if (!setup_.settings) {
        // Settled before the threads start, while still on the constructing thread, whose engine
        // is the fallback.
        if (const nlohmann::json* s = processSettings()) setup_.settings = *s;
        else if (eng::Engine::current()) setup_.settings = eng::Settings::get().root();
    }
    for (int i = 0; i < workers; ++i)
        threads_.emplace_back([this] {
            work();
            SDL_TLSCleanup(); // SDL keeps per-thread data (its error text) for threads it did not start
        });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

LevelInfo WorkerPool::inspect() {
    if (!level_) level_ = detail::inspect(setup_.assetsDir, setup_.level, setup_.seed, setup_.settings);
    return *level_;
}


void WorkerPool::work() {
    // The attempts' log lines would drown the solver's own report.
    eng::log::setThreadQuiet(true);
    // The last round this worker joined. Comparing it with round_ tells a new batch from a
    // spurious wake-up or a batch already played.
    unsigned long long seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || round_ != seen; });
        if (stop_) return;
        seen = round_;
        while (next_ < batchSize_) {
            size_t i = next_++;
            lock.unlock();
            Outcome o;
            std::string error;
            try {
                o = (*batch_)(i);
            } catch (const std::exception& e) {
                // An empty error means success below, so an exception with an empty message needs
                // a text to count as a crash.
                error = e.what()[0] ? e.what() : "unknown error";
            }
            lock.lock();
            (*out_)[i] = o;
            if (!error.empty()) {
                (*out_)[i].crashed = true;
                ++crashed_;
                lastError_ = error;
            }
            if (++done_ == batchSize_) finished_.notify_all();
        }
    }
}

std::vector<Outcome> WorkerPool::run(const std::vector<std::vector<Shot>>& sequences) {
    // Fills level_ before a batch starts, because the attempts read it without the lock.
    inspect();
    return runBatch(sequences.size(), [&](size_t i) {
        return simulate(*level_, sequences[i], setup_.timing, setup_.seed, setup_.settings);
    });
}

std::vector<Outcome> WorkerPool::runScripts(const std::vector<nlohmann::json>& scripts) {
    inspect();
    return runBatch(scripts.size(), [&](size_t i) {
        return simulateScript(*level_, scripts[i], setup_.timing, setup_.seed, setup_.settings);
    });
}

std::vector<Outcome> WorkerPool::runBatch(size_t count, const std::function<Outcome(size_t)>& attempt) {
    std::vector<Outcome> out(count);
    if (threads_.empty()) {
        for (size_t i = 0; i < count; ++i) {
            try {
                out[i] = attempt(i);
            } catch (const std::exception& e) {
                out[i].crashed = true;
                ++crashed_;
                lastError_ = e.what();
            }
        }
        return out;
    }
    if (count == 0) return out;
    std::unique_lock lock(mutex_);
    // Plain pointers to the caller's function and the local vector are enough: the wait below ends
    // only after the last outcome is stored and counted.
    batch_ = &attempt;
    batchSize_ = count;
    out_ = &out;
    // Indices restart with the new round; a worker that wakes after they are all taken finds next_
    // at batchSize_ and waits again.
    next_ = done_ = 0;
    ++round_;
    wake_.notify_all();
    finished_.wait(lock, [&] { return done_ == count; });
    batch_ = nullptr;
    out_ = nullptr;
    return out;
}

double WorkerPool::workerCpuSeconds() const {
    double total = 0;
    for (const std::thread& t : threads_) {
        clockid_t clock;
        timespec ts{};
        if (pthread_getcpuclockid(const_cast<std::thread&>(t).native_handle(), &clock) == 0 &&
            clock_gettime(clock, &ts) == 0)
            total += static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    }
    return total;
}

} // namespace solver::detail

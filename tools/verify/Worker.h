#pragma once
// One worker process's loop: take a replay from the store's queue, play it, record the verdict.
#include "ScoreStore.h"

#include <functional>
#include <string>
#include <vector>

namespace verifyd {

struct WorkerConfig {
    std::vector<std::string> games;
    std::string name;       // the worker's name at the store (host:pid)
    int leaseMs = 30000;
    int blockMs = 1000;     // how long one take waits for a new replay
    int maxDeliveries = 3;  // handed out more often than this: rejected unplayed
};

// Plays one replay body; may throw std::bad_alloc when the worker's memory runs out.
using VerifyFn = std::function<scores::ReplayVerdict(const std::string& body)>;

// Works until stop() holds (checked between replays and while waiting); the replay in hand is
// finished first. Returns the process exit status: 0 after a stop, 3 after running out of memory
// (the process should end so the next replay starts in a fresh address space).
int runWorker(scores::Store& store, const WorkerConfig& config, const VerifyFn& verify, const std::function<bool()>& stop);

} // namespace verifyd

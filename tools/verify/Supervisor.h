#pragma once
// quiver-verify's process model: a supervisor forks worker processes, each under its own address-space
// limit, restarts one that dies with a growing delay, and stops them all on SIGTERM or SIGINT.
#include <chrono>
#include <cstdint>
#include <functional>

namespace verifyd {

using Ms = std::chrono::milliseconds;

struct SupervisorConfig {
    int workers = 1;
    uint64_t memoryBytes = 0;  // RLIMIT_AS of each worker (soft and hard); 0 leaves it as it is
    Ms backoffMin{200};        // delay before restarting a worker that died
    Ms backoffMax{10000};      // the delay doubles per death in a row up to this
    Ms healthyAfter{30000};    // a worker that ran this long starts again from backoffMin
    Ms stopGrace{25000};       // after SIGTERM, how long workers may finish the replay in hand
    Ms periodicEvery{0};       // how often periodic() runs in the supervisor (0: never)
};

// The body of a worker process: its slot (0..workers-1); returns the process's exit status.
using WorkerMain = std::function<int(int slot)>;

// Runs until SIGTERM or SIGINT, then stops the workers (SIGTERM, then SIGKILL after stopGrace) and
// returns 0. Call it before any thread starts: workers are forked from this process, not executed.
// periodic() runs in the supervisor between forks (so it may open and close connections).
int supervise(const SupervisorConfig& config, const WorkerMain& worker, const std::function<void()>& periodic = {});

// In a worker: SIGTERM or SIGINT arrived (or the supervisor died); finish the replay in hand and return.
bool stopRequested();

// Sets the address-space limit of this process; false (errno set) when refused. A sanitizer build
// sets none (its shadow memory alone is larger than any limit).
bool limitAddressSpace(uint64_t bytes);

} // namespace verifyd

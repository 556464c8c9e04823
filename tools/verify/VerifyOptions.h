#pragma once
// quiver-verify's command line: the store (the same flags as quiver-scores), the queue, the workers
// and their limits, and the builds list. Every flag is also read from QUIVER_VERIFY_<FLAG>.
#include "Options.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace verifyd {

struct VerifyOptions {
    scores::Options store; // only its store fields are used
    std::vector<std::string> games{"33"};
    int workers = 2;
    int memoryMb = 512;       // RLIMIT_AS per worker (a headless level needs about 64)
    int leaseMs = 30000;      // a taken replay not finished by then goes to another worker
    int maxDeliveries = 3;    // a replay handed out more often than this (its workers died) is rejected
    int64_t maxFrames = 36000;
    int64_t maxObjects = 5000;
    double maxSeconds = 20;
    std::string builds;       // the builds list; empty: this build with its own assets
    bool thisBuild = false;   // print this binary's build entry and exit
    std::string logLevel = "warn";
    double requeueEvery = 60; // seconds between re-queueing held replays of the known builds (0: at start only)
    double stopGrace = 0;     // seconds the workers may finish after SIGTERM; 0: --max-seconds + 5
    int blockMs = 1000;       // how long one take waits for a new replay
};

// Parses argv. nullopt: run; otherwise the exit status (0 after --help or --version, 2 after a bad
// command line, with the reason and the usage on err).
std::optional<int> parseVerifyOptions(int argc, char** argv, VerifyOptions& o, std::ostream& out, std::ostream& err);

} // namespace verifyd

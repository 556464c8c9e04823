/*
 * Takes queued replays, has each one judged and records the verdict, one at a time in a single
 * thread. runWorker() goes round the games; a replay taken gets its verdict from verify() or, when
 * handed out too often, from the delivery limit, and finishReplay() then stores it. Failures of
 * both store calls share one growing pause, which a successful take resets.
 */
#include "Worker.h"

#include "Log.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <thread>

namespace verifyd {
namespace {

namespace log = scores::log;
using Clock = std::chrono::steady_clock;

// Wall-clock time, because the value goes to the store and must mean the same in other processes;
// durations in this file use the steady Clock.
int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Sleeps up to ms, waking early when stop() holds.
void pauseFor(std::chrono::milliseconds ms, const std::function<bool()>& stop) {
    // Sleeps in steps of at most 20 ms, so a stop is noticed quickly even in a pause of 5 seconds.
    auto end = Clock::now() + ms;
    while (!stop() && Clock::now() < end)
        std::this_thread::sleep_for(std::min<Clock::duration>(end - Clock::now(), std::chrono::milliseconds(20)));
}

scores::ReplayVerdict rejected(const std::string& reason) {
    scores::ReplayVerdict v;
    v.kind = "rejected";
    v.reason = reason;
    return v;
}

} // namespace

int runWorker(scores::Store& store, const WorkerConfig& c, const VerifyFn& verify, const std::function<bool()>& stop) {
    log::Throttle storeLog(std::chrono::seconds(5));
    auto storeTrouble = std::chrono::milliseconds(0);
    auto failed = [&](const std::string& what, const std::string& cause) {
        // Doubling zero and clamping gives the first pause of 100 ms; then come 200, 400, 800,
        // 1600, 3200 and, from there on, 5000.
        storeTrouble = std::clamp(storeTrouble * 2, std::chrono::milliseconds(100), std::chrono::milliseconds(5000));
        long held = 0;
        if (storeLog.allow(held))
            log::write(log::Level::Warn, "store call failed",
                       "call=" + what + " worker=" + log::quote(c.name) + " cause=" + log::quote(cause) +
                           (held ? " suppressed=" + std::to_string(held) : ""));
        pauseFor(storeTrouble, stop);
    };
    int played = 0;
    size_t turn = 0;
    // The wait is shared among the games, so a round over empty queues still takes about blockMs:
    // 1000 ms and 4 games give 250 ms each. The floor of 1 keeps the division from giving 0.
    const int block = std::max(1, c.blockMs / int(std::max<size_t>(c.games.size(), 1)));
    while (!stop()) {
        // The turn advances after failed and empty takes too, so a busy game cannot hold back the
        // others. The list must not be empty, or the remainder would divide by zero;
        // parseVerifyOptions() refuses an empty one.
        const std::string& game = c.games[turn++ % c.games.size()];
        auto taken = store.takeReplay(game, c.name, c.leaseMs, block);
        if (!taken.ok()) {
            failed("take", taken.kind == taken.Limited ? "rate limited" : taken.error);
            continue;
        }
        storeTrouble = std::chrono::milliseconds(0);
        // No replay came within the wait, which is not an error: on to the next game without a
        // pause.
        if (!taken.value) continue;
        const scores::QueuedReplay& q = *taken.value;
        log::write(log::Level::Info, "replay taken",
                   "id=" + q.id + " game=" + log::quote(game) + " deliveries=" + std::to_string(q.deliveries) +
                       " worker=" + log::quote(c.name));

        auto t0 = Clock::now();
        scores::ReplayVerdict v;
        bool outOfMemory = false;
        // With the default limit of 3, the third delivery is still played and the fourth is
        // rejected.
        if (q.deliveries > c.maxDeliveries) {
            // Its earlier workers died on it (or were killed): it is not played again.
            v = rejected("too-long");
            log::write(log::Level::Warn, "replay rejected unplayed",
                       "id=" + q.id + " game=" + log::quote(game) + " deliveries=" + std::to_string(q.deliveries));
        } else {
            try {
                v = verify(q.body);
            } catch (const std::bad_alloc&) {
                // Remembered so that the verdict is recorded before the process ends. The return
                // of 3 below, for a worker that has handled other replays, records nothing and
                // leaves this one to its lease.
                outOfMemory = true;
                log::write(log::Level::Warn, "replay ran out of memory",
                           "id=" + q.id + " game=" + log::quote(game) + " deliveries=" + std::to_string(q.deliveries) +
                               " fresh=" + (played == 0 ? "yes" : "no"));
                // In a fresh worker the replay alone filled the memory: that is its verdict. After other
                // replays it may be the worker's own state: a fresh worker plays it again.
                if (played > 0) return 3;
                v = rejected("too-long");
            }
        }
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();

        // The verdict is recorded before the next take; a stop meanwhile leaves it to the lease.
        bool done = false;
        // Up to 8 tries with 7 pauses between them, which add up to 11.3 seconds because the take
        // has just reset the pause. At least one try is made even after a stop.
        for (int attempt = 0; attempt < 8 && !done; ++attempt) {
            auto f = store.finishReplay(q, v, nowMs());
            if (f.ok()) done = true;
            else if (attempt < 7 && !stop()) failed("finish", f.kind == f.Limited ? "rate limited" : f.error);
            else break;
        }
        // Also counts replays rejected unplayed or left unrecorded, so it is zero only during the
        // first one.
        ++played;
        if (done)
            log::write(log::Level::Info, "replay " + v.kind,
                       "id=" + q.id + " game=" + log::quote(game) + " device=" + log::quote(q.device) +
                           " scene=" + log::quote(v.scene) + " stars=" + std::to_string(v.stars) +
                           (v.reason.empty() ? "" : " reason=" + v.reason) + " deliveries=" +
                           std::to_string(q.deliveries) + " ms=" + std::to_string(ms) + " worker=" + log::quote(c.name));
        else
            log::write(log::Level::Warn, "verdict not recorded",
                       "id=" + q.id + " game=" + log::quote(game) + " worker=" + log::quote(c.name) +
                           " note=\"left for the lease\"");
        if (outOfMemory) return 3;
    }
    return 0;
}

} // namespace verifyd

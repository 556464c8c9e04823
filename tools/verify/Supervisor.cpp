/*
 * Keeps a fixed set of forked worker processes running until SIGTERM or SIGINT arrives.
 * supervise() blocks those signals and SIGCHLD, then loops: it reaps ended children, restarts the
 * slots that are due or enforces the stop grace, runs the periodic callback, and sleeps in
 * sigtimedwait() until a signal or the nearest deadline. The supervisor so learns of a stop from
 * sigtimedwait(), while a child learns of it from a handler that sets g_stop, which
 * stopRequested() reads.
 */
#include "Supervisor.h"

#include "Log.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace verifyd {
namespace {

using Clock = std::chrono::steady_clock;
namespace log = scores::log;

// A signal handler may safely write only a type like this one. After the fork each process has its
// own copy, so a flag set in one worker is not seen by the supervisor or the other workers.
volatile sig_atomic_t g_stop = 0;
void onStop(int) { g_stop = 1; }

// One worker position, kept across restarts. A pid of -1 means no process runs in it, and
// restartAt is then the earliest time for the next start.
struct Slot {
    pid_t pid = -1;
    Clock::time_point started{};
    Clock::time_point restartAt{};
    int deathsInRow = 0;
};

std::string describe(int status) {
    if (WIFEXITED(status)) return "status=" + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        // sigabbrev_np() gives the name without its SIG prefix, so a killed worker shows as
        // "signal=KILL"; it returns null for a number it does not know, and the number is printed
        // instead.
        const char* name = sigabbrev_np(WTERMSIG(status));
        return std::string("signal=") + (name ? name : std::to_string(WTERMSIG(status)).c_str());
    }
    return "status=unknown";
}

// The child's side of a fork: default signal handling again, its own stop flag, its limit, its body.
[[noreturn]] void runChild(int slot, const SupervisorConfig& c, const WorkerMain& worker, const sigset_t& old,
                           pid_t parent) {
    // The handlers go in while the signals are still blocked by the mask inherited from
    // supervise(). A SIGTERM sent right after the fork therefore stays pending until the old mask
    // is restored below, and then reaches onStop instead of the default action.
    struct sigaction sa {};
    sa.sa_handler = onStop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGCHLD, SIG_DFL);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    // A supervisor killed outright still stops its workers (each finishes the replay in hand).
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the supervisor died between fork() and prctl(), no death signal will come any more; a
    // changed parent pid reveals that case.
    if (getppid() != parent) g_stop = 1;
    if (c.memoryBytes > 0 && !limitAddressSpace(c.memoryBytes)) {
        log::write(log::Level::Error, "worker cannot limit its memory",
                   "slot=" + std::to_string(slot) + " cause=" + log::quote(std::strerror(errno)));
        // _exit() does not flush stdio buffers, so the message above could be lost without this.
        std::fflush(nullptr);
        _exit(1);
    }
    // Stays 1 when the body throws a std::exception. bad_alloc derives from that class, so its
    // handler must come first to give 3, the status runWorker() also returns when memory runs out.
    int status = 1;
    try {
        status = worker(slot);
    } catch (const std::bad_alloc&) {
        log::write(log::Level::Error, "worker out of memory", "slot=" + std::to_string(slot));
        status = 3;
    } catch (const std::exception& e) {
        log::write(log::Level::Error, "worker failed", "slot=" + std::to_string(slot) + " cause=" + log::quote(e.what()));
    }
    std::fflush(nullptr);
    // No static destructors: they belong to the supervisor's copy of the program.
    _exit(status);
}

} // namespace

bool stopRequested() { return g_stop != 0; }

bool limitAddressSpace(uint64_t bytes) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A sanitizer build's shadow memory alone is larger than any limit: such a build runs without.
    (void)bytes;
    return true;
#endif
    rlimit r{rlim_t(bytes), rlim_t(bytes)};
    rlimit now{};
    // An unprivileged process cannot raise its hard limit, so a lower one already in force is
    // kept: asking for 512 MiB under a hard limit of 256 MiB sets 256 MiB instead of failing.
    if (getrlimit(RLIMIT_AS, &now) == 0 && now.rlim_max != RLIM_INFINITY && now.rlim_max < r.rlim_max)
        r.rlim_cur = r.rlim_max = now.rlim_max;
    return setrlimit(RLIMIT_AS, &r) == 0;
}

int supervise(const SupervisorConfig& c, const WorkerMain& worker, const std::function<void()>& periodic) {
    // The supervisor takes its signals synchronously; children get the old mask back.
    sigset_t wanted, old;
    sigemptyset(&wanted);
    for (int s : {SIGTERM, SIGINT, SIGCHLD})
        sigaddset(&wanted, s);
    // Blocked signals stay pending until sigtimedwait() takes them, so one that arrives while the
    // loop is busy still ends the next sleep.
    sigprocmask(SIG_BLOCK, &wanted, &old);
    g_stop = 0;

    std::vector<Slot> slots(size_t(std::max(c.workers, 1)));
    const pid_t self = getpid();
    auto start = [&](int i) {
        // Output still buffered at the fork would be copied into the child and written twice.
        std::fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) runChild(i, c, worker, old, self);
        Slot& s = slots[size_t(i)];
        if (pid < 0) {
            log::write(log::Level::Error, "cannot start a worker",
                       "slot=" + std::to_string(i) + " cause=" + log::quote(std::strerror(errno)));
            // A failed fork waits the longest delay at once. The pid is still -1, so the main loop
            // tries the slot again when restartAt has passed.
            s.restartAt = Clock::now() + c.backoffMax;
            return;
        }
        s.pid = pid;
        s.started = Clock::now();
        log::write(log::Level::Info, "worker started", "slot=" + std::to_string(i) + " pid=" + std::to_string(pid));
    };
    for (size_t i = 0; i < slots.size(); ++i)
        start(int(i));

    bool stopping = false;
    Clock::time_point stopBy{}, nextPeriodic = Clock::now() + c.periodicEvery;
    for (;;) {
        // Reap every child that ended.
        int status = 0;
        // Pending SIGCHLDs merge into one, so a single signal can stand for several ended
        // children; the loop goes on until waitpid() has no more to report.
        for (pid_t pid; (pid = waitpid(-1, &status, WNOHANG)) > 0;) {
            auto it = std::find_if(slots.begin(), slots.end(), [&](const Slot& s) { return s.pid == pid; });
            if (it == slots.end()) continue;
            int i = int(it - slots.begin());
            it->pid = -1;
            if (stopping) {
                log::write(log::Level::Info, "worker stopped",
                           "slot=" + std::to_string(i) + " pid=" + std::to_string(pid) + " " + describe(status));
                continue;
            }
            auto ran = Clock::now() - it->started;
            if (ran >= c.healthyAfter) it->deathsInRow = 0;
            // The count is read before it is raised, so the first death waits backoffMin. With the
            // defaults the delays are 200, 400, 800, 1600, 3200 and 6400 ms, then 10000. Capping
            // the shift at 20 keeps the product from overflowing after many deaths.
            auto delay = c.backoffMin * (int64_t(1) << std::min(it->deathsInRow, 20));
            delay = std::min<Ms>(delay, c.backoffMax);
            ++it->deathsInRow;
            it->restartAt = Clock::now() + delay;
            log::write(log::Level::Warn, "worker died",
                       "slot=" + std::to_string(i) + " pid=" + std::to_string(pid) + " " + describe(status) +
                           " ran_ms=" + std::to_string(std::chrono::duration_cast<Ms>(ran).count()) +
                           " restart_in_ms=" + std::to_string(delay.count()));
        }
        bool anyAlive = std::any_of(slots.begin(), slots.end(), [](const Slot& s) { return s.pid > 0; });
        auto now = Clock::now();
        if (stopping) {
            if (!anyAlive) break;
            if (now >= stopBy) {
                for (auto& s : slots)
                    if (s.pid > 0) {
                        log::write(log::Level::Warn, "worker killed at stop",
                                   "pid=" + std::to_string(s.pid) + " grace_ms=" + std::to_string(c.stopGrace.count()));
                        kill(s.pid, SIGKILL);
                    }
                // Moves the deadline on so that the kill is not repeated in each pass while the
                // killed children are being reaped.
                stopBy = now + Ms(60000);
            }
        } else {
            for (size_t i = 0; i < slots.size(); ++i)
                if (slots[i].pid <= 0 && now >= slots[i].restartAt) start(int(i));
            if (periodic && c.periodicEvery.count() > 0 && now >= nextPeriodic) {
                periodic();
                // Counted from the end of the call, so a slow periodic() is not followed at once
                // by another. While it runs, nothing is reaped or restarted.
                nextPeriodic = Clock::now() + c.periodicEvery;
            }
        }

        // Sleep until a signal, the next restart, the next periodic run or the end of the grace.
        now = Clock::now();
        Clock::time_point wake = now + Ms(1000);
        if (stopping) wake = std::min(wake, stopBy);
        else {
            for (auto& s : slots)
                if (s.pid <= 0) wake = std::min(wake, s.restartAt);
            if (periodic && c.periodicEvery.count() > 0) wake = std::min(wake, nextPeriodic);
        }
        // A deadline already passed gives a zero wait, which makes sigtimedwait() poll; a negative
        // timeout would be invalid.
        auto wait = std::max<Clock::duration>(wake - now, Clock::duration::zero());
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
        timespec ts{time_t(ns / 1000000000), long(ns % 1000000000)};
        // A timeout returns -1 and SIGCHLD needs no branch here: in both cases the next pass does
        // the reaping and checks the deadlines.
        int sig = sigtimedwait(&wanted, nullptr, &ts);
        // Later stop signals are ignored, so they neither extend nor shorten the grace.
        if ((sig == SIGTERM || sig == SIGINT) && !stopping) {
            stopping = true;
            stopBy = Clock::now() + c.stopGrace;
            log::write(log::Level::Info, "stopping", std::string("signal=") + sigabbrev_np(sig));
            for (auto& s : slots)
                if (s.pid > 0) kill(s.pid, SIGTERM);
        }
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return 0;
}

} // namespace verifyd

// The supervisor as quiver-verify runs it: real forked workers, real signals, a real address-space
// limit. Each case runs supervise() in a child of the test (it owns its signals there); the workers
// report on a pipe, the supervisor's log comes back on another.
#include "Log.h"
#include "Shadow.h"
#include "Supervisor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <poll.h>
#include <regex>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A pipe read line by line with time limits.
struct LineReader {
    // Owned by the reader once set: line() closes it at end of file or on an error, and -1 then
    // means nothing more will come.
    int fd = -1;
    // buf holds bytes read but not yet returned; all keeps the lines already handed out, including
    // those waitFor skipped, for failure messages.
    std::string buf, all;
    std::optional<std::string> line(double seconds = 10) {
        auto end = Clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            // Looked at before the deadline and the descriptor, so lines already buffered are
            // still returned after the writers have gone.
            if (auto nl = buf.find('\n'); nl != std::string::npos) {
                std::string l = buf.substr(0, nl);
                buf.erase(0, nl + 1);
                all += l + "\n";
                return l;
            }
            int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
            if (left <= 0 || fd < 0) return std::nullopt;
            pollfd p{fd, POLLIN, 0};
            // A timeout or an interrupted poll goes back to the deadline check, which decides
            // whether to wait again.
            if (poll(&p, 1, left) <= 0) continue;
            char tmp[4096];
            ssize_t n = read(fd, tmp, sizeof tmp);
            if (n <= 0) {
                close(fd);
                fd = -1;
                continue;
            }
            buf.append(tmp, size_t(n));
        }
    }
    // Lines that do not match are consumed on the way, so successive calls have to ask for things
    // in the order they were written.
    std::optional<std::string> waitFor(const std::string& text, double seconds = 10) {
        auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end)
            if (auto l = line(std::chrono::duration<double>(end - Clock::now()).count());
                l && l->find(text) != std::string::npos)
                return l;
        return std::nullopt;
    }
};

// supervise() in a child process; workers write "EVENT slot pid" lines to events.
struct Supervised {
    // The supervisor's process while it is still to be reaped, otherwise -1.
    pid_t pid = -1;
    LineReader events, log;
    int eventsOut = -1;

    void start(verifyd::SupervisorConfig cfg, std::function<int(int slot, int eventsFd)> worker) {
        int ev[2], lg[2];
        ASSERT_EQ(pipe(ev), 0);
        ASSERT_EQ(pipe(lg), 0);
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(ev[0]);
            close(lg[0]);
            // The supervisor logs to stderr, so this sends its log into the pipe the test reads.
            dup2(lg[1], 2);
            scores::log::setLevel(scores::log::Level::Info);
            int out = ev[1];
            int rc = verifyd::supervise(cfg, [&](int slot) { return worker(slot, out); });
            // Leaves without running the test process's exit handlers or flushing its copied
            // output buffers a second time.
            _exit(rc);
        }
        // The parent has to drop its write ends, or the reads would not see end of file when the
        // supervisor and its workers are gone.
        close(ev[1]);
        close(lg[1]);
        events.fd = ev[0];
        log.fd = lg[0];
    }
    // The exit status of the supervisor, or -1 when it did not end in time.
    int stop(double seconds = 10) {
        kill(pid, SIGTERM);
        return waitEnd(seconds);
    }
    int waitEnd(double seconds) {
        auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) {
            int st = 0;
            if (waitpid(pid, &st, WNOHANG) == pid) {
                // Reaped: the destructor must not signal or wait for a number the system may give
                // to another process.
                pid = -1;
                // A death by signal is mapped as a shell does it, for example SIGKILL (9) to 137,
                // so it cannot pass for a clean 0.
                return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            }
            std::this_thread::sleep_for(5ms);
        }
        return -1;
    }
    // Covers a test that returns early from a failed ASSERT while the supervisor is still running.
    ~Supervised() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Writes the whole line in a single call. Writes this short to a pipe are atomic, so lines from
// several workers do not mix.
void say(int fd, const std::string& what, int slot) {
    std::string l = what + " " + std::to_string(slot) + " " + std::to_string(getpid()) + "\n";
    (void)!write(fd, l.data(), l.size());
}

// "up 1 1234" -> {1, 1234}
std::pair<int, pid_t> slotAndPid(const std::string& l) {
    std::istringstream in(l);
    std::string w;
    int slot = -1;
    pid_t p = -1;
    in >> w >> slot >> p;
    return {slot, p};
}

// Signal 0 delivers nothing and only asks whether the process exists. A dead process that has not
// been reaped still counts, so a false answer also means it was reaped.
bool alive(pid_t p) { return kill(p, 0) == 0; }

// Waits until stop is asked, then says so.
int idleWorker(int slot, int fd) {
    say(fd, "up", slot);
    while (!verifyd::stopRequested())
        std::this_thread::sleep_for(2ms);
    say(fd, "clean", slot);
    return 0;
}

TEST(Supervisor, AKilledWorkerIsRestartedInItsSlotAndSigtermStopsEveryWorkerCleanly) {
    verifyd::SupervisorConfig cfg;
    cfg.workers = 3;
    cfg.backoffMin = 10ms;
    Supervised s;
    s.start(cfg, idleWorker);
    // Workers come up in no fixed order, so they are filed by slot; three entries below prove
    // three different slots.
    std::map<int, pid_t> bySlot;
    for (int i = 0; i < 3; ++i) {
        auto l = s.events.waitFor("up");
        ASSERT_TRUE(l);
        auto [slot, p] = slotAndPid(*l);
        bySlot[slot] = p;
    }
    ASSERT_EQ(bySlot.size(), 3u);

    kill(bySlot[1], SIGKILL);
    auto again = s.events.waitFor("up");
    ASSERT_TRUE(again) << s.log.all;
    auto [slot, p] = slotAndPid(*again);
    EXPECT_EQ(slot, 1);
    EXPECT_NE(p, bySlot[1]);
    bySlot[1] = p;
    auto died = s.log.waitFor("worker died");
    ASSERT_TRUE(died);
    EXPECT_NE(died->find("signal=KILL"), std::string::npos) << *died;
    EXPECT_NE(died->find("slot=1"), std::string::npos) << *died;

    EXPECT_EQ(s.stop(), 0);
    std::set<int> clean;
    // With the supervisor and its workers gone the pipe reaches end of file, which ends this loop
    // without the 2 seconds passing.
    while (auto l = s.events.line(2))
        if (l->starts_with("clean")) clean.insert(slotAndPid(*l).first);
    EXPECT_EQ(clean, (std::set<int>{0, 1, 2}));
    for (auto& [_, pid] : bySlot)
        EXPECT_FALSE(alive(pid));
}

TEST(Supervisor, RestartDelaysDoubleUpToTheCapForAWorkerThatKeepsDying) {
    verifyd::SupervisorConfig cfg;
    cfg.workers = 1;
    cfg.backoffMin = 20ms;
    cfg.backoffMax = 100ms;
    Supervised s;
    s.start(cfg, [](int slot, int fd) {
        say(fd, "up", slot);
        std::abort();
        return 0;
    });
    std::vector<int> delays;
    std::regex delay("restart_in_ms=([0-9]+)");
    while (delays.size() < 5) {
        auto l = s.log.waitFor("worker died");
        ASSERT_TRUE(l) << s.log.all;
        EXPECT_NE(l->find("signal=ABRT"), std::string::npos) << *l;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(*l, m, delay)) << *l;
        delays.push_back(std::stoi(m[1]));
    }
    // Doubling from 20 gives 20, 40, 80 and then 160, which the cap of 100 cuts; it stays there
    // from then on.
    EXPECT_EQ(delays, (std::vector<int>{20, 40, 80, 100, 100}));
    EXPECT_EQ(s.stop(), 0);
}

TEST(Supervisor, EachWorkerRunsUnderTheAddressSpaceLimitAndRunningOutOfMemoryEndsOnlyThatWorker) {
    if (kShadowMemory) GTEST_SKIP() << "the sanitizers' shadow memory does not fit under an address-space limit";
    verifyd::SupervisorConfig cfg;
    cfg.workers = 2;
    cfg.memoryBytes = uint64_t(512) << 20;
    cfg.backoffMin = 10ms;
    Supervised s;
    // Slot 0 wants 2 GiB on its first life only (the marker file tells a restarted one).
    char marker[] = "/tmp/quiver-supervisor-XXXXXX";
    // mkstemp is used just to get an unused name: the file is removed again, as its absence is
    // what marks slot 0's first life.
    int mfd = mkstemp(marker);
    ASSERT_GE(mfd, 0);
    close(mfd);
    unlink(marker);
    std::string markerPath = marker;
    s.start(cfg, [markerPath](int slot, int fd) {
        rlimit r{};
        getrlimit(RLIMIT_AS, &r);
        say(fd, "limit" + std::to_string(r.rlim_cur >> 20), slot);
        if (slot == 0 && access(markerPath.c_str(), F_OK) != 0) {
            // Created before the allocation, because the allocation ends this process. The
            // restarted worker finds the file and goes straight on to idle.
            close(open(markerPath.c_str(), O_CREAT | O_WRONLY, 0600));
            std::vector<char> big(size_t(2) << 30, 1);
            say(fd, "allocated" + std::to_string(int(big[size_t(1) << 30])), slot);
        }
        return idleWorker(slot, fd);
    });
    int limited = 0;
    // Five lines are enough: slot 1 sends its limit and "up", slot 0 its limit, and the restarted
    // slot 0 its limit and "up". The third limit line comes before the last "up", so it is among
    // them.
    for (int seen = 0; seen < 5 && limited < 3;) {
        auto l = s.events.line();
        ASSERT_TRUE(l) << s.log.all;
        ++seen;
        EXPECT_EQ(l->find("allocated"), std::string::npos) << "the limit let 2 GiB through";
        // The space after 512 makes the whole number match: 512 << 20 bytes in the config, shifted
        // back by 20 in the worker.
        if (l->starts_with("limit512 ")) ++limited;
    }
    EXPECT_EQ(limited, 3) << "both workers and the restarted one run at 512 MiB\n" << s.events.all;
    // Asked for before "worker died", which follows it in the log; the other way round this line
    // would be skipped.
    auto oom = s.log.waitFor("worker out of memory");
    ASSERT_TRUE(oom) << s.log.all;
    EXPECT_NE(oom->find("slot=0"), std::string::npos);
    auto died = s.log.waitFor("worker died");
    ASSERT_TRUE(died);
    // A worker that runs out of memory ends by exiting with status 3, not by a signal.
    EXPECT_NE(died->find("status=3"), std::string::npos) << *died;
    EXPECT_EQ(s.stop(), 0);
    EXPECT_EQ(s.log.all.find("msg=\"worker died\" slot=1"), std::string::npos) << s.log.all;
    unlink(markerPath.c_str());
}

TEST(Supervisor, AWorkerThatIgnoresTheStopIsKilledAfterTheGrace) {
    verifyd::SupervisorConfig cfg;
    cfg.workers = 1;
    cfg.stopGrace = 200ms;
    Supervised s;
    s.start(cfg, [](int slot, int fd) {
        say(fd, "up", slot);
        // pause() returns whenever a handler has run, so the loop puts the worker back to sleep
        // after SIGTERM.
        for (;;)
            pause();
        return 0;
    });
    auto up = s.events.waitFor("up");
    ASSERT_TRUE(up);
    pid_t worker = slotAndPid(*up).second;
    // The worker's handler only sets its flag; this one never looks at it.
    auto t0 = Clock::now();
    // Having to kill a worker does not make the supervisor's own exit a failure; the elapsed time
    // shows that the worker first got its full grace.
    EXPECT_EQ(s.stop(), 0);
    EXPECT_GE(Clock::now() - t0, 200ms);
    EXPECT_TRUE(s.log.waitFor("worker killed at stop", 2)) << s.log.all;
    EXPECT_FALSE(alive(worker));
}

} // namespace

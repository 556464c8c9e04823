/*
 * Runs shot attempts either one after another in the calling process or spread over forked
 * children, each joined to the parent by its own socket pair. The parent sends fixed-size Job
 * records and reads back Reply records as raw bytes, which works because both ends are the same
 * program image with the same layouts. A worker loads the level at its first job and then answers
 * jobs in the order they came, so the parent matches a reply to the oldest entry in that worker's
 * pending list. A closed channel is the signal in both directions: the worker takes it as the time
 * to exit, the parent as a dead worker.
 */
#include "WorkerPool.h"

#include "Simulation.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace solver::detail {

namespace {

// A stream socket may hand over a record in pieces, so this loops until all n bytes are in. End of
// input, even halfway through a record, gives false.
bool readFull(int fd, void* p, size_t n) {
    auto* c = static_cast<char*>(p);
    while (n > 0) {
        ssize_t got = ::recv(fd, c, n, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        c += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

bool writeFull(int fd, const void* p, size_t n) {
    const auto* c = static_cast<const char*>(p);
    while (n > 0) {
        ssize_t put = ::send(fd, c, n, MSG_NOSIGNAL); // a dead peer is an error, not a signal
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        c += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

// Cuts the text to fit and always ends it with a zero: "hello" into 4 bytes becomes "hel". The
// size must be at least 1, or size - 1 wraps around.
void copyText(char* dst, size_t size, const std::string& s) {
    size_t n = std::min(size - 1, s.size());
    std::memcpy(dst, s.data(), n);
    dst[n] = 0;
}

constexpr unsigned kAttemptSeconds = 60;

[[noreturn]] void workerMain(int fd, const Setup& setup) {
    // Handlers set in the parent are inherited over fork. The default action of SIGALRM ends the
    // process, which the time limit below relies on.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGALRM, SIG_DFL);
    quietProcess();
    LevelInfo info;
    bool inspected = false;
    Job job;
    while (readFull(fd, &job, sizeof job)) {
        Reply r;
        // An attempt takes milliseconds; one that hangs ends the worker, which is replaced.
        ::alarm(kAttemptSeconds);
        try {
            // Done at the first job of either type, because a replacement worker may get a
            // simulate job without ever being asked to inspect. If loading throws, the flag stays
            // false and the next job tries again.
            if (!inspected) {
                info = inspect(setup.assetsDir, setup.level, setup.seed);
                inspected = true;
            }
            if (job.type == Job::kInspect) {
                r.buildIndex = info.buildIndex;
                r.archerX = info.archerX;
                r.archerY = info.archerY;
                r.facingLeft = info.facingLeft;
                std::copy(std::begin(info.ammo), std::end(info.ammo), r.ammo);
                r.enemies = info.enemies;
                r.firstKind = static_cast<int32_t>(info.firstKind);
                r.cutCount = static_cast<int32_t>(std::min<size_t>(info.cuts.size(), kMaxCutPlaces));
                std::copy(info.cuts.begin(), info.cuts.begin() + r.cutCount, r.cuts);
                copyText(r.name, sizeof r.name, info.name);
            } else {
                int n = std::clamp(job.count, 0, kMaxShots);
                r.outcome = simulate(info, std::vector<Shot>(job.shots, job.shots + n), setup.timing, setup.seed);
            }
        } catch (const std::exception& e) {
            // The parent takes a non-empty error as the mark of failure, so an empty message has
            // to be replaced by some text.
            copyText(r.error, sizeof r.error, e.what()[0] ? e.what() : "unknown error");
        }
        ::alarm(0);
        if (!writeFull(fd, &r, sizeof r)) break;
    }
    // Nothing of the parent's (buffers, files, static objects) is flushed or destroyed twice.
    _exit(0);
}

} // namespace

// With zero or fewer workers nothing is forked and the loop does not run.
WorkerPool::WorkerPool(int workers, Setup setup) : setup_(std::move(setup)), inProcess_(workers <= 0) {
    for (int i = 0; i < workers; ++i)
        spawn();
}

void WorkerPool::spawn() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        throw std::runtime_error(std::string("solver: cannot make a worker channel: ") + std::strerror(errno));
    // Output still buffered at the fork would be copied into the child and could then appear
    // twice.
    std::fflush(nullptr);
    std::cout.flush();
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw std::runtime_error(std::string("solver: cannot start a worker: ") + std::strerror(errno));
    }
    if (pid == 0) {
        // The other workers' channels stay with the parent, so each worker sees its own end-of-input.
        for (const Worker& w : workers_)
            ::close(w.fd);
        ::close(fds[0]);
        // Never returns, so the child does not go on to change workers_ or run the parent's code.
        workerMain(fds[1], setup_);
    }
    ::close(fds[1]);
    workers_.push_back({pid, fds[0], {}});
}

// All channels are closed before the first wait, so the workers wind down side by side. The wait
// collects their exit status and can last as long as an attempt still running.
WorkerPool::~WorkerPool() {
    for (Worker& w : workers_)
        if (w.fd >= 0) ::close(w.fd); // end of input: the worker exits
    for (Worker& w : workers_)
        if (w.pid > 0) ::waitpid(w.pid, nullptr, 0);
}

// Marks the worker's unanswered attempts as crashed, reaps the process and returns how many
// attempts that settled, for the caller to add to its done count. The entry stays in workers_ with
// fd and pid at -1, so references and loops over the vector remain valid.
size_t WorkerPool::lose(Worker& w, std::vector<Outcome>* out) {
    size_t n = w.pending.size();
    for (int64_t j : w.pending) {
        ++crashed_;
        if (out) (*out)[static_cast<size_t>(j)].crashed = true;
    }
    w.pending.clear();
    ::close(w.fd);
    w.fd = -1;
    if (w.pid > 0) ::waitpid(w.pid, nullptr, 0);
    w.pid = -1;
    lastError_ = "a worker died";
    return n;
}

std::vector<pid_t> WorkerPool::pids() const {
    std::vector<pid_t> out;
    for (const Worker& w : workers_)
        if (w.pid > 0) out.push_back(w.pid);
    return out;
}

// Adds user and system time of the live workers, from clock ticks: 250 ticks at 100 per second are
// 2.5 s. Workers already reaped, or whose stat file cannot be opened, add nothing.
double WorkerPool::workerCpuSeconds() const {
    double total = 0;
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    for (const Worker& w : workers_) {
        if (w.pid <= 0) continue;
        std::FILE* f = std::fopen(("/proc/" + std::to_string(w.pid) + "/stat").c_str(), "r");
        if (!f) continue;
        char buf[1024] = {};
        size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
        buf[n] = 0;
        // Fields after the command name (in parentheses): utime and stime are the 12th and 13th.
        const char* p = std::strrchr(buf, ')');
        unsigned long long utime = 0, stime = 0;
        if (p && std::sscanf(p + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) == 2)
            total += static_cast<double>(utime + stime) / tick;
    }
    return total;
}

// Asks the first worker that answers, and must not be called with attempts outstanding, since the
// next reply would then belong to one of them. A dead worker is passed over, but a reported load
// error is thrown at once.
LevelInfo WorkerPool::inspect() {
    if (inProcess_) {
        if (!local_) local_ = detail::inspect(setup_.assetsDir, setup_.level, setup_.seed);
        return *local_;
    }
    for (Worker& w : workers_) {
        if (w.fd < 0) continue;
        Job job;
        job.type = Job::kInspect;
        Reply r;
        if (!writeFull(w.fd, &job, sizeof job) || !readFull(w.fd, &r, sizeof r)) {
            lose(w, nullptr);
            continue;
        }
        if (r.error[0]) throw std::runtime_error(r.error);
        LevelInfo info;
        info.assetsDir = setup_.assetsDir;
        info.scene = setup_.level;
        info.name = r.name;
        info.buildIndex = r.buildIndex;
        info.archerX = r.archerX;
        info.archerY = r.archerY;
        info.facingLeft = r.facingLeft != 0;
        std::copy(std::begin(r.ammo), std::end(r.ammo), info.ammo);
        info.enemies = r.enemies;
        info.firstKind = static_cast<Kind>(r.firstKind);
        info.cuts.assign(r.cuts, r.cuts + std::clamp(r.cutCount, 0, kMaxCutPlaces));
        return info;
    }
    throw std::runtime_error("solver: no worker could load " + setup_.level);
}

// Results keep the order of the sequences, whichever worker finishes first. A failed attempt is
// marked crashed in its own slot and the rest go on.
std::vector<Outcome> WorkerPool::run(const std::vector<std::vector<Shot>>& sequences) {
    std::vector<Outcome> out(sequences.size());
    if (inProcess_) {
        const LevelInfo info = inspect();
        for (size_t i = 0; i < sequences.size(); ++i) {
            try {
                out[i] = simulate(info, sequences[i], setup_.timing, setup_.seed);
            } catch (const std::exception& e) {
                out[i].crashed = true;
                ++crashed_;
                lastError_ = e.what();
            }
        }
        return out;
    }
    size_t next = 0, done = 0;
    int lost = 0; // workers lost in this round, replaced when it ends
    // It also limits the loss: a worker's death costs at most two attempts.
    constexpr size_t kInFlight = 2; // a worker never waits for its next job
    auto feed = [&](Worker& w) {
        while (w.fd >= 0 && w.pending.size() < kInFlight && next < sequences.size()) {
            Job job;
            job.type = Job::kSimulate;
            const auto& s = sequences[next];
            // A job holds at most kMaxShots shots, so a sequence of 14 is sent as its first 12.
            job.count = static_cast<int32_t>(std::min<size_t>(s.size(), kMaxShots));
            std::copy(s.begin(), s.begin() + job.count, job.shots);
            // Here next has not moved yet, so the sequence that could not be sent goes to another
            // worker; just the ones already pending are counted as crashed.
            if (!writeFull(w.fd, &job, sizeof job)) {
                done += lose(w, &out);
                ++lost;
                return;
            }
            w.pending.push_back(static_cast<int64_t>(next++));
        }
    };
    for (Worker& w : workers_)
        feed(w);
    std::vector<pollfd> fds;
    while (done < sequences.size()) {
        fds.clear();
        for (Worker& w : workers_)
            if (w.fd >= 0 && !w.pending.empty()) fds.push_back({w.fd, POLLIN, 0});
        if (fds.empty()) {
            // Every worker died: what is left counts as crashed.
            for (size_t j = next; j < sequences.size(); ++j)
                out[j].crashed = true;
            crashed_ += static_cast<long>(sequences.size() - next);
            throw std::runtime_error("solver: every worker died");
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("solver: poll: ") + std::strerror(errno));
        }
        for (const pollfd& p : fds) {
            // A hang-up is handled by reading too: a reply sent before the worker died is still
            // received, and the read fails once nothing is left.
            if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            auto it = std::find_if(workers_.begin(), workers_.end(), [&](const Worker& w) { return w.fd == p.fd; });
            Worker& w = *it;
            Reply r;
            if (!readFull(w.fd, &r, sizeof r)) {
                done += lose(w, &out);
                ++lost;
                continue;
            }
            size_t j = static_cast<size_t>(w.pending.front());
            w.pending.erase(w.pending.begin());
            out[j] = r.outcome;
            if (r.error[0]) {
                out[j].crashed = true;
                ++crashed_;
                lastError_ = r.error;
            }
            ++done;
            feed(w);
        }
        // A worker that died is replaced (a few times at most), so one bad attempt costs one worker.
        for (; lost > 0; --lost) {
            // Replacements start after the loop over fds, because spawn grows workers_ and may
            // reuse a closed descriptor number still listed there. With size() at 4, at most 8 are
            // started; the count carries over between calls.
            if (respawns_ >= 2 * std::max<int>(1, size())) continue;
            ++respawns_;
            spawn();
            feed(workers_.back());
        }
    }
    // Dead entries are dropped here, when no reference into workers_ is in use any more.
    workers_.erase(std::remove_if(workers_.begin(), workers_.end(), [](const Worker& w) { return w.fd < 0; }),
                   workers_.end());
    return out;
}

} // namespace solver::detail

#pragma once
// The score service as its operators run it: a quiver-scores process with its stdout and stderr
// read line by line (with time limits), Redis and Sentinel processes, and raw loopback sockets.
#include "OnlineFixture.h"
#include "ScoreService.h"

#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/prctl.h>

namespace svc {

using Clock = std::chrono::steady_clock;

// A child process with stdout and stderr on pipes; killed when destroyed.
class Proc {
  public:
    Proc() = default;
    Proc(const Proc&) = delete;
    ~Proc() { kill(SIGKILL); }
    bool start(std::vector<std::string> argv, std::vector<std::string> env = {}) {
        int out[2], err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0) return false;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL); // a test that dies takes its servers with it
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            for (int fd : {out[0], out[1], err[0], err[1]})
                ::close(fd);
            for (auto& e : env)
                ::putenv(e.data());
            std::vector<char*> args;
            for (auto& a : argv)
                args.push_back(a.data());
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        fds_[0] = out[0];
        fds_[1] = err[0];
        return pid_ > 0;
    }
    // The next line of stdout (which = 0) or stderr (1) within the time; nullopt when none came.
    std::optional<std::string> line(int which, double seconds = 5) {
        auto end = Clock::now() + std::chrono::duration<double>(seconds);
        std::string& buf = bufs_[which];
        for (;;) {
            if (auto nl = buf.find('\n'); nl != std::string::npos) {
                std::string l = buf.substr(0, nl);
                buf.erase(0, nl + 1);
                all_[which] += l + "\n";
                return l;
            }
            int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
            if (left <= 0 || fds_[which] < 0) return std::nullopt;
            pollfd p{fds_[which], POLLIN, 0};
            if (::poll(&p, 1, left) <= 0) continue;
            char tmp[4096];
            ssize_t n = ::read(fds_[which], tmp, sizeof tmp);
            if (n <= 0) {
                ::close(fds_[which]);
                fds_[which] = -1;
                continue;
            }
            buf.append(tmp, size_t(n));
        }
    }
    // Reads lines until one contains text; false when none did within the time.
    bool waitFor(int which, const std::string& text, double seconds = 5) {
        auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end)
            if (auto l = line(which, std::chrono::duration<double>(end - Clock::now()).count()); l && l->find(text) != std::string::npos)
                return true;
        return false;
    }
    // Everything read so far plus what is left, until the stream ends or the time is up.
    std::string rest(int which, double seconds = 5) {
        while (line(which, seconds)) {
        }
        return all_[which] + bufs_[which];
    }
    void kill(int sig) {
        if (pid_ > 0) ::kill(pid_, sig);
        if (sig == SIGKILL) wait(5);
    }
    // The exit status, or nullopt when it has not ended within the time.
    std::optional<int> wait(double seconds) {
        if (pid_ <= 0) return status_;
        auto end = Clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            int st = 0;
            if (::waitpid(pid_, &st, WNOHANG) == pid_) {
                pid_ = -1;
                status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                for (int& fd : fds_)
                    if (fd >= 0) {
                        // keep what is still in the pipe for rest()
                        char tmp[4096];
                        ::fcntl(fd, F_SETFL, O_NONBLOCK);
                        for (ssize_t n; (n = ::read(fd, tmp, sizeof tmp)) > 0;)
                            bufs_[&fd - fds_].append(tmp, size_t(n));
                        ::close(fd);
                        fd = -1;
                    }
                return status_;
            }
            if (Clock::now() > end) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int fds_[2] = {-1, -1};
    std::string bufs_[2], all_[2];
    std::optional<int> status_;
};

inline std::string settingsFile() { return std::string(QUIVER_SOURCE_DIR) + "/assets/settings.json"; }

inline std::string hashKey() {
    std::ifstream in(settingsFile());
    return nlohmann::json::parse(in)["cipher"]["hashKey"].get<std::string>();
}

// quiver-scores on a free port; port is read from the line it prints once it accepts requests.
struct Service {
    Proc proc;
    int port = 0;
    bool start(std::vector<std::string> extra, std::vector<std::string> env = {}) {
        std::vector<std::string> argv{QUIVER_SCORES_EXE, "--port", "0", "--settings", settingsFile()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        if (!proc.start(argv, env)) return false;
        auto l = proc.line(0, 10);
        if (!l) return false;
        auto colon = l->rfind(':', l->find(" (") == std::string::npos ? std::string::npos : l->find(" ("));
        if (l->find("listening on") == std::string::npos || colon == std::string::npos) return false;
        port = std::stoi(l->substr(colon + 1));
        return true;
    }
};

// A connected loopback TCP socket; closed when destroyed.
struct Socket {
    int fd = -1;
    explicit Socket(int port) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    Socket(Socket&& o) noexcept : fd(o.fd) { o.fd = -1; }
    Socket(const Socket&) = delete;
    ~Socket() {
        if (fd >= 0) ::close(fd);
    }
    bool send(const std::string& s) const {
        size_t off = 0;
        while (off < s.size()) {
            ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
            if (n <= 0) return false;
            off += size_t(n);
        }
        return true;
    }
    // Reads until pred(all read so far) holds, the peer closes, or the time is up.
    std::string receive(const std::function<bool(const std::string&)>& pred, double seconds = 5) const {
        std::string got;
        auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (!pred(got)) {
            int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
            if (left <= 0) break;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, left) <= 0) continue;
            char buf[8192];
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, size_t(n));
        }
        return got;
    }
};

// Occurrences of text in s.
inline int countOf(const std::string& s, const std::string& text) {
    int n = 0;
    for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + 1))
        ++n;
    return n;
}

// Query string of a score request as the game builds it.
inline std::string scoreQuery(const std::string& device, int score, const std::string& name,
                              const std::string& game = "33", const std::string& mode = "35") {
    std::string q = "deviceid=" + device + "&gameid=" + game + "&score=" + std::to_string(score) + "&name=" + name +
                    "&modeid=" + mode + "&hash=" + scores::scoreHash(hashKey(), score) + "&t=0.5";
    return q;
}

// The board as the game reads it: first and next-to-last characters dropped, strict JSON.
inline nlohmann::json unwrap(const std::string& body) {
    std::string s = body.substr(1);
    s.erase(s.size() - 2, 1);
    return nlohmann::json::parse(s);
}

// Gives the device a verified level of the game, as the verifier would: put, taken, verified with
// that many stars now. The device's total grows by the stars above its best of that level.
inline void verifyStars(scores::Store& store, const std::string& game, const std::string& device, int stars,
                        const std::string& scene = "Level1") {
    static int n = 0;
    std::string body = R"({"fixture":)" + std::to_string(++n) + R"(,"device":")" + device + "\"}";
    auto id = store.putReplay(game, device, body, {});
    ASSERT_TRUE(id.ok()) << id.error;
    auto q = store.takeReplay(game, "fixture", 60000, 2000);
    ASSERT_TRUE(q.ok() && q.value) << q.error;
    ASSERT_EQ(q.value->id, id.value);
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
    ASSERT_TRUE(store.finishReplay(*q.value, {"verified", stars, "", scene, "fixture-build"}, now.count()).ok());
}

// The store a service on that SQLite file (or that Redis port, when above 0) uses.
inline std::unique_ptr<scores::Store> sameStore(const std::string& sqlite, int redisPort = 0) {
    std::string err;
    std::unique_ptr<scores::Store> s;
    if (redisPort > 0) {
        scores::RedisConfig rc;
        rc.port = redisPort;
        s = scores::openRedis(rc, err);
    } else {
        s = scores::openSqlite(sqlite, {}, err);
    }
    EXPECT_TRUE(s) << err;
    return s;
}

} // namespace svc

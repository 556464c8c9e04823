#pragma once
// Online fixtures: a real quiver-scores process, a real redis-server, an in-process recording
// server, and a headless engine with the popups' fixture scene. Everything listens on 127.0.0.1.
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/Settings.h"
#include "engine/io/Http.h"
#include "engine/io/Input.h"
#include "engine/io/PrefsStore.h"
#include "online/HTTPControllerScript.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <httplib.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace test {

inline std::string freshDir(const std::string& what) {
    auto dir = std::filesystem::temp_directory_path() /
               ("quiver-" + what + "-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

// A free loopback port (bound and released: good enough for a child that binds it next).
inline int freeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// A child process with its stdout on a pipe; stopped (SIGTERM, then SIGKILL) when destroyed.
class Child {
  public:
    Child() = default;
    Child(const Child&) = delete;
    ~Child() { stop(); }
    bool start(std::vector<std::string> argv) {
        int p[2];
        if (::pipe(p) != 0) return false;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(p[1], 1);
            ::close(p[0]);
            ::close(p[1]);
            std::vector<char*> args;
            for (auto& a : argv)
                args.push_back(a.data());
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(p[1]);
        out_ = ::fdopen(p[0], "r");
        return pid_ > 0;
    }
    // The next stdout line ("" at end of output).
    std::string readLine() {
        char buf[512];
        return out_ && std::fgets(buf, sizeof buf, out_) ? std::string(buf) : std::string();
    }
    void signal(int sig) {
        if (pid_ > 0) ::kill(pid_, sig);
    }
    int wait() {
        int status = 0;
        if (pid_ > 0) ::waitpid(pid_, &status, 0);
        pid_ = -1;
        if (out_) std::fclose(out_);
        out_ = nullptr;
        return status;
    }
    void stop() {
        if (pid_ <= 0) return;
        signal(SIGTERM);
        for (int i = 0; i < 200; ++i) {
            int status;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (pid_ > 0) {
            signal(SIGKILL);
            wait();
        }
        if (out_) std::fclose(out_);
        out_ = nullptr;
    }
    bool running() const { return pid_ > 0; }

  private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
};

// quiver-scores on a port it picks itself (it prints the port once it accepts requests).
class ScoreService {
  public:
    int port = 0;
    bool start(const std::string& db, std::vector<std::string> extra = {}) {
        std::string settings = QUIVER_SOURCE_DIR; // appended: GCC 12 warns falsely on a + chain here
        settings += "/assets/settings.json";
        std::vector<std::string> argv{QUIVER_SCORES_EXE, "--port", "0", "--db", db, "--settings", settings};
        argv.insert(argv.end(), extra.begin(), extra.end());
        if (!child.start(argv)) return false;
        std::string line = child.readLine();
        auto at = line.find("127.0.0.1:");
        if (at == std::string::npos) return false;
        port = std::stoi(line.substr(at + 10));
        return true;
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }
    Child child;
};

// redis-server on a free loopback port, nothing kept on disk.
class RedisServer {
  public:
    int port = 0;
    static bool available() { return std::filesystem::exists("/usr/bin/redis-server"); }
    bool start() {
        port = freeLoopbackPort();
        if (!child.start({"/usr/bin/redis-server", "--port", std::to_string(port), "--bind", "127.0.0.1",
                          "--save", "", "--appendonly", "no", "--daemonize", "no", "--protected-mode", "yes"}))
            return false;
        for (int i = 0; i < 300; ++i) { // up once it accepts a connection
            int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(uint16_t(port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            ::close(fd);
            if (up) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    Child child;
};

// An in-process server that records every request and answers from a table of canned replies.
class Recorder {
  public:
    struct Seen {
        std::string method, target, body, contentType;
    };
    struct Reply {
        int status = 200;
        std::string body = "ok";
        int delayMs = 0;
    };
    Recorder() {
        server_.set_tcp_nodelay(true);
        server_.set_keep_alive_max_count(1); // no idle connection holds up stop()
        auto handle = [this](const httplib::Request& req, httplib::Response& res) {
            Reply r;
            {
                std::lock_guard lock(m_);
                seen_.push_back({req.method, req.target, req.body, req.get_header_value("Content-Type")});
                if (auto it = replies_.find(req.path); it != replies_.end()) r = it->second;
            }
            if (r.delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(r.delayMs));
            res.status = r.status;
            res.set_content(r.body, "text/plain");
        };
        server_.Get(".*", handle);
        server_.Post(".*", handle);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() before the loop runs would be lost and join() would wait for ever
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Recorder() {
        server_.stop();
        thread_.join();
    }
    void reply(const std::string& path, Reply r) {
        std::lock_guard lock(m_);
        replies_[path] = std::move(r);
    }
    std::vector<Seen> seen() {
        std::lock_guard lock(m_);
        return seen_;
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex m_;
    std::vector<Seen> seen_;
    std::map<std::string, Reply> replies_;
};

// A headless engine on the real assets, a fresh data folder, and the client's settings pointed at
// `base` (SetUrl runs again for every test).
struct OnlineFixture : ::testing::Test {
    std::unique_ptr<eng::Engine> engine;
    std::vector<std::string> lines;
    int sink = -1;
    std::string dataDir;

    void SetUp() override {
        dataDir = freshDir("online");
        engine = std::make_unique<eng::Engine>(); // the client's settings start empty on it
        eng::platform::setDataDir(dataDir);
        eng::PrefsStore::global().open(dataDir);
        eng::Settings::get().loadFile(std::string(QUIVER_SOURCE_DIR) + "/assets/settings.json");
        eng::log::setStdout(false);
        sink = eng::log::addSink([this](eng::log::Level, std::string_view l) { lines.emplace_back(l); });
    }
    void TearDown() override {
        engine.reset();
        eng::log::removeSink(sink);
        eng::log::setStdout(true);
        std::filesystem::remove_all(dataDir);
    }
    void pointAt(const std::string& base) {
        eng::Settings::get().mergeJson({{"scoreService", {{"baseUrl", base}}}});
        HTTPControllerScript::urlRequest->clear();
        HTTPControllerScript::SetUrl();
    }
    // Steps frames (paced a little, so replies can arrive) until pred holds or the time is up.
    bool runUntil(const std::function<bool()>& pred, double wallSeconds = 5) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            engine->step(1.0f / 60.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // Frames for about this much wall time (waiting out a reply that must not come).
    void runFor(double wallSeconds) {
        runUntil([] { return false; }, wallSeconds);
    }
    int count(const std::string& line) const {
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    eng::HttpClient& http() { return *engine->subsystem<eng::HttpClient>(); }
    void loadFixture() {
        engine->loadSceneNow(std::string(QUIVER_TEST_DATA) + "/online/fixtures/Leaderboard.json");
    }
};

} // namespace test

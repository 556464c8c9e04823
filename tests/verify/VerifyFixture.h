#pragma once
// The verified-progress path as operators run it: quiver-scores and quiver-verify processes on one
// store (an SQLite file, or a redis-server of the test's own), replays recorded by headless runs of
// the shipped levels, and the test's own view of the store to read verdicts. Loopback only.
#include "../online/ServiceFixture.h"
#include "ScoreStore.h"
#include "engine/Engine.h"
#include "engine/Runner.h"

#include <filesystem>
#include <fstream>
#include <httplib.h>
#include <map>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

namespace vt {

using namespace std::chrono_literals;
using svc::Clock;

inline const std::string kGame = "33";

inline std::string assets() { return std::string(QUIVER_SOURCE_DIR) + "/assets"; }

inline std::string md5Hex(const std::string& s) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    EVP_Digest(s.data(), s.size(), d, &n, EVP_md5(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < n; ++i)
        out += {hex[d[i] >> 4], hex[d[i] & 15]};
    return out;
}

inline std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The replay body a headless run of a shipped level's winning input records; empty when it did not win.
inline std::string recordWin(const std::string& scene, uint64_t seed = 1) {
    auto dir = std::filesystem::temp_directory_path() /
               ("quiver-record-" + std::to_string(getpid()) + "-" + scene + "-" + std::to_string(seed));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    eng::RunOptions o;
    o.headless = true;
    o.scene = scene;
    o.inputFile = assets() + "/solutions/" + scene + ".json";
    o.seconds = 60;
    o.seed = seed;
    o.dataDir = (dir / "data").string();
    o.replayOutFile = (dir / "replay.json").string();
    o.logLevel = "error";
    std::string body;
    {
        // The game's own console lines are not the test's.
        std::fflush(stdout);
        std::cout.flush();
        int saved = dup(1), null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        eng::HeadlessRun run(o);
        while (!run.done() && !std::filesystem::exists(o.replayOutFile))
            run.step();
        std::fflush(stdout);
        std::cout.flush();
        dup2(saved, 1);
        close(saved);
        close(null);
    }
    body = readAll(o.replayOutFile);
    std::filesystem::remove_all(dir);
    return body;
}

// Every shipped level with a winning input: Level1 .. Level24.
inline std::vector<std::string> levels() {
    std::vector<std::string> out;
    for (int i = 1; std::filesystem::exists(assets() + "/solutions/Level" + std::to_string(i) + ".json"); ++i)
        out.push_back("Level" + std::to_string(i));
    return out;
}

struct Reply {
    int status = 0;
    std::string body;
};

// The service, the verifier and the store they share.
struct Stack {
    std::string dir, db;
    svc::Service scores;
    svc::Proc verifier;
    std::optional<test::RedisServer> redis;
    std::unique_ptr<scores::Store> store;

    explicit Stack(const std::string& name) {
        dir = (std::filesystem::temp_directory_path() / ("quiver-verify-" + std::to_string(getpid()) + "-" + name)).string();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        db = dir + "/scores.sqlite3";
    }
    ~Stack() {
        verifier.kill(SIGKILL);
        scores.proc.kill(SIGKILL);
        store.reset();
        std::filesystem::remove_all(dir);
    }
    std::vector<std::string> storeFlags() const {
        if (redis) return {"--backend", "redis", "--redis-port", std::to_string(redis->port)};
        return {"--db", db};
    }
    // backend: "sqlite" or "redis"; service: also run quiver-scores on it. False when something did
    // not come up.
    bool start(const std::string& backend = "sqlite", bool service = true) {
        if (backend == "redis") {
            redis.emplace();
            if (!redis->start()) return false;
        }
        if (service && !scores.start(storeFlags())) return false;
        std::string error;
        if (redis) {
            scores::RedisConfig rc;
            rc.port = redis->port;
            store = scores::openRedis(rc, error);
        } else {
            store = scores::openSqlite(db, {}, error);
        }
        return store != nullptr;
    }
    // quiver-verify with these flags after the store's; waits for its "running" line.
    bool startVerifier(std::vector<std::string> extra) {
        std::vector<std::string> argv{QUIVER_VERIFY_EXE, "--log-level", "info"};
        for (auto& f : storeFlags())
            argv.push_back(f);
        argv.insert(argv.end(), extra.begin(), extra.end());
        if (!verifier.start(argv)) return false;
        return verifier.waitFor(0, "quiver-verify: running", 20);
    }
    Reply post(const std::string& target, const std::string& body) {
        httplib::Client c("127.0.0.1", scores.port);
        c.set_read_timeout(10);
        auto r = c.Post(target, body, "application/json");
        return r ? Reply{r->status, r->body} : Reply{};
    }
    Reply get(const std::string& target) {
        httplib::Client c("127.0.0.1", scores.port);
        c.set_read_timeout(10);
        auto r = c.Get(target);
        return r ? Reply{r->status, r->body} : Reply{};
    }
    // POSTs a replay as the game does.
    Reply sendReplay(const std::string& body, const std::string& device) {
        return post("/api/services/replay?deviceid=" + device + "&gameid=" + kGame + "&hash=" + md5Hex(svc::hashKey() + body) +
                        "&t=0.5",
                    body);
    }
    // The verdict once the verifier recorded one; nullopt when none came in time.
    std::optional<scores::ReplayVerdict> waitVerdict(const std::string& id, double seconds = 20) {
        auto end = Clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            auto s = store->replayStatus(kGame, id);
            if (s.ok() && s.value && s.value->kind != "queued") return s.value;
            if (Clock::now() > end) return std::nullopt;
            std::this_thread::sleep_for(10ms);
        }
    }
    // A device's verified stars by level.
    std::map<std::string, int> levelStars(const std::string& device) {
        std::map<std::string, int> out;
        auto l = store->deviceLevels(kGame, device);
        if (l.ok())
            for (auto& s : l.value)
                out[s.scene] = s.stars;
        return out;
    }
};

} // namespace vt

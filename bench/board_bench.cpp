// Verified boards at scale: rank, around-me and the top page on both stores, at 100 and at 10
// million devices. Fills each board straight into the store's own tables (SQLite: one transaction
// of prepared inserts; Redis: a Lua loop of ZADDs), then times the Store calls. Loopback only; a
// redis-server of its own. Takes a few minutes and about 2 GB; not part of the tests.
//   bench_board_bench [--devices 100,10000000] [--calls 300]
#include "ScoreStore.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <hiredis/hiredis.h>
#include <netinet/in.h>
#include <random>
#include <signal.h>
#include <sqlite3.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
const std::string kGame = "33";
constexpr int64_t kShift = int64_t(1) << 42;
const int64_t kBase = 1767225600000; // 2026-01-01

// The board every fill makes: device i has stars(i) (1 to 72) reached at reached(i) over a year.
int64_t starsOf(uint64_t i) { return int64_t((i * 7919) % 72) + 1; }
// Spreads the times over the year by wrapping at 31,536,000,000 ms. Device 1 gets kBase + 40510,
// and device 778609 is the first past the end, landing at kBase + 334. The Lua loop in fillRedis
// repeats this formula and the one for stars, so a change here must be made there too or the two
// stores hold different boards.
int64_t reachedOf(uint64_t i) { return kBase + int64_t((i * 40503u + 7) % (365ull * 86400000ull)); }
// Zero-padded to nine digits, so device 42 is dev000000042, the same text the Lua loop builds. The
// largest 64-bit number still fits: 3 letters, 20 digits and the terminator fill the 24 bytes.
std::string deviceOf(uint64_t i) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "dev%09llu", static_cast<unsigned long long>(i));
    return buf;
}

bool fillSqlite(const std::string& path, uint64_t n) {
    {
        std::string err;
        // The store returned here is a temporary, gone once the condition is evaluated; only the
        // tables it made are wanted, and the raw connection below fills them.
        if (!scores::openSqlite(path, {}, err)) { // the schema
            std::fprintf(stderr, "sqlite: %s\n", err.c_str());
            return false;
        }
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
    // One open transaction spares a commit per row. Durability is given up for speed because main
    // deletes the file after measuring. A negative cache_size counts KiB, so this is about 1 GB.
    sqlite3_exec(db, "PRAGMA synchronous=OFF; PRAGMA cache_size=-1000000; BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *total = nullptr, *count = nullptr, *day = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO totals(game, period, device, nstars, reached_ms) VALUES(?1, 'all', ?2, ?3, ?4)",
                       -1, &total, nullptr);
    // Both counters start at 1 on the first device with a given key and grow by 1 for each later
    // one, so they add up to n like the rows in totals.
    sqlite3_prepare_v2(db,
                       "INSERT INTO score_counts(game, period, stars, n) VALUES(?1, 'all', ?2, 1)"
                       " ON CONFLICT(game, period, stars) DO UPDATE SET n = n + 1",
                       -1, &count, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO day_counts(game, period, stars, day, n) VALUES(?1, 'all', ?2, ?3, 1)"
                       " ON CONFLICT(game, period, stars, day) DO UPDATE SET n = n + 1",
                       -1, &day, nullptr);
    bool ok = total && count && day;
    for (uint64_t i = 0; ok && i < n; ++i) {
        std::string d = deviceOf(i);
        int64_t s = starsOf(i), r = reachedOf(i);
        // The game's text outlives the statements and is bound without a copy. The device's text
        // dies with this pass while its binding survives the reset, so SQLite takes its own copy.
        sqlite3_bind_text(total, 1, kGame.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(total, 2, d.c_str(), int(d.size()), SQLITE_TRANSIENT);
        // Stars are stored negated here but positive in the two counter tables, so an ascending
        // order on nstars puts the most stars first.
        sqlite3_bind_int64(total, 3, -s);
        sqlite3_bind_int64(total, 4, r);
        sqlite3_bind_text(count, 1, kGame.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int64(count, 2, s);
        sqlite3_bind_text(day, 1, kGame.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int64(day, 2, s);
        // Whole days since the Unix epoch: kBase is exactly day 20454, so the board covers days
        // 20454 to 20818.
        sqlite3_bind_int64(day, 3, r / 86400000);
        for (auto* st : {total, count, day}) {
            // After a failure the remaining steps are skipped, but the resets still run and the
            // outer loop ends.
            ok = ok && sqlite3_step(st) == SQLITE_DONE;
            sqlite3_reset(st);
        }
    }
    // Statements go before the close, since sqlite3_close refuses a connection that still has
    // some. On failure COMMIT is skipped and closing rolls the transaction back.
    sqlite3_finalize(total);
    sqlite3_finalize(count);
    sqlite3_finalize(day);
    ok = ok && sqlite3_exec(db, "COMMIT; ANALYZE", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) std::fprintf(stderr, "sqlite fill: %s\n", sqlite3_errmsg(db));
    sqlite3_close(db);
    return ok;
}

bool fillRedis(int port, uint64_t n) {
    redisContext* c = redisConnect("127.0.0.1", port);
    if (!c || c->err) return false;
    std::string key = scores::keys::verifiedBoard(kGame, "all");
    // The same board as the SQLite fill, made inside Redis 100,000 rows a call.
    const char* lua = R"lua(
local key, from, to = KEYS[1], tonumber(ARGV[1]), tonumber(ARGV[2])
local shift, base, year = 4398046511104, 1767225600000, 365 * 86400000
local args = {}
for i = from, to - 1 do
  local stars = (i * 7919) % 72 + 1
  local reached = base + (i * 40503 + 7) % year
  args[#args + 1] = string.format('%.0f', -stars * shift + reached)
  args[#args + 1] = string.format('dev%09d', i)
  if #args >= 2000 then redis.call('ZADD', key, unpack(args)) args = {} end
end
if #args > 0 then redis.call('ZADD', key, unpack(args)) end
return 0
)lua";
    bool ok = true;
    // The range is half open: 100 devices take one call (0 to 100), 10 million take 100 calls.
    for (uint64_t from = 0; ok && from < n; from += 100000) {
        std::string a = std::to_string(from), b = std::to_string(std::min(n, from + 100000));
        auto* r = static_cast<redisReply*>(redisCommand(c, "EVAL %s 1 %b %s %s", lua, key.data(), key.size(),
                                                        a.c_str(), b.c_str()));
        // A null reply means the connection failed, an error reply that the script did; either
        // ends the fill.
        ok = r && r->type != REDIS_REPLY_ERROR;
        if (r && !ok) std::fprintf(stderr, "redis fill: %s\n", r->str);
        if (r) freeReplyObject(r);
    }
    redisFree(c);
    return ok;
}

struct Timing {
    double median = 0, p99 = 0;
};
// Sorts the samples and picks by index: with 300 calls the median is ms[150] and the p99 ms[297].
// One failed call drops the whole series and gives -1 for both figures.
template <class F>
Timing timeCalls(int calls, F&& call) {
    std::vector<double> ms;
    for (int i = 0; i < calls; ++i) {
        auto t0 = Clock::now();
        if (!call(i)) {
            std::fprintf(stderr, "call failed\n");
            return {-1, -1};
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)]};
}

void measure(const char* engine, scores::Store& store, uint64_t n, int calls) {
    // The fixed seed gives both stores the same sequence of devices for the same n and calls, as
    // long as no series is cut short.
    std::mt19937_64 rng(42);
    auto device = [&](int) { return deviceOf(rng() % n); };
    // 400 days after kBase, later than any time on the board, which spans 365.
    int64_t now = kBase + 400ll * 86400000;
    auto rank = timeCalls(calls, [&](int i) {
        auto b = store.verifiedAround(kGame, scores::Period::All, device(i), 0, now);
        return b.ok() && b.value.rows.size() == 1;
    });
    auto around = timeCalls(calls, [&](int i) {
        // Up to 11 rows, fewer near either end of the board, so the check asks only for some.
        auto b = store.verifiedAround(kGame, scores::Period::All, device(i), 5, now);
        return b.ok() && !b.value.rows.empty();
    });
    auto top = timeCalls(calls, [&](int) { return store.verifiedTop(kGame, scores::Period::All, "", 11, now).ok(); });
    // A page deep in the board: the cursor of a random device's row.
    auto deep = timeCalls(calls, [&](int i) {
        auto me = store.verifiedAround(kGame, scores::Period::All, device(i), 0, now);
        if (!me.ok() || me.value.rows.empty()) return false;
        // The cursor is written "stars.reachedMs.", for device 0 "1.1767225600007.". The time
        // covers both the lookup of the row and the page after it.
        auto& r = me.value.rows[0];
        return store.verifiedTop(kGame, scores::Period::All, std::to_string(r.stars) + "." + std::to_string(r.reachedMs) + ".", 100, now).ok();
    });
    std::printf("| %-6s | %10llu | %6.3f / %6.3f | %6.3f / %6.3f | %6.3f / %6.3f | %6.3f / %6.3f |\n", engine,
                static_cast<unsigned long long>(n), rank.median, rank.p99, around.median, around.p99, top.median,
                top.p99, deep.median, deep.p99);
    std::fflush(stdout);
}

// Binding to port 0 lets the kernel choose; getsockname then reads the choice back, and the socket
// is closed so that redis-server can bind the port.
int freePort() {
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

// Polls every 25 ms, up to 200 times, until a connection succeeds. The pid comes back even if none
// did; fillRedis then fails to connect. The caller has to kill and reap the process.
pid_t startRedis(int port) {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        std::string p = std::to_string(port);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl("/usr/bin/redis-server", "redis-server", "--port", p.c_str(), "--bind", "127.0.0.1", "--save", "",
                "--appendonly", "no", "--loglevel", "warning", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    for (int i = 0; i < 200; ++i) {
        redisContext* c = redisConnect("127.0.0.1", port);
        bool up = c && !c->err;
        if (c) redisFree(c);
        if (up) return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return pid;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<uint64_t> sizes{100, 10000000};
    int calls = 300;
    // Options are read in pairs, so a last option without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--calls")) calls = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--devices")) {
            sizes.clear();
            for (char* t = std::strtok(argv[i + 1], ","); t; t = std::strtok(nullptr, ","))
                sizes.push_back(std::strtoull(t, nullptr, 10));
        }
    }
    std::string dir = std::filesystem::temp_directory_path() / ("quiver-board-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::printf("milliseconds per call, median / p99 over %d calls (around: 5 rows either side; top: 11 rows; "
                "deep: a device's row, then 100 rows from its cursor)\n",
                calls);
    std::printf("| store  |    devices | rank            | around-me       | top page        | deep page       |\n"
                "|--------|-----------:|-----------------|-----------------|-----------------|-----------------|\n");
    for (uint64_t n : sizes) {
        std::string path = dir + "/b" + std::to_string(n) + ".sqlite3";
        auto t0 = Clock::now();
        if (!fillSqlite(path, n)) return 1;
        double fillS = std::chrono::duration<double>(Clock::now() - t0).count();
        std::string err;
        auto store = scores::openSqlite(path, {}, err);
        if (!store) return 1;
        measure("sqlite", *store, n, calls);
        // Goes to stderr so that stdout holds only the table.
        std::fprintf(stderr, "sqlite fill of %llu devices: %.1f s\n", static_cast<unsigned long long>(n), fillS);
        // Closes the database before its file and its WAL companions are deleted.
        store.reset();
        std::filesystem::remove(path);
        std::filesystem::remove(path + "-wal");
        std::filesystem::remove(path + "-shm");

        int port = freePort();
        pid_t redis = startRedis(port);
        // The clock starts once startRedis has returned, so the server's start is not counted as
        // fill time.
        t0 = Clock::now();
        bool filled = fillRedis(port, n);
        fillS = std::chrono::duration<double>(Clock::now() - t0).count();
        if (filled) {
            scores::RedisConfig rc;
            rc.port = port;
            rc.timeoutMs = 5000;
            auto rs = scores::openRedis(rc, err);
            if (rs) measure("redis", *rs, n, calls);
            std::fprintf(stderr, "redis fill of %llu devices: %.1f s\n", static_cast<unsigned long long>(n), fillS);
        }
        ::kill(redis, SIGKILL);
        ::waitpid(redis, nullptr, 0);
        // Checked only after the server has been killed and reaped, so a failed fill leaves no
        // process behind.
        if (!filled) return 1;
    }
    std::filesystem::remove_all(dir);
    return 0;
}

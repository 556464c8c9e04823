// SQLite engine: one connection behind a lock, prepared statements only, WAL journal.
#include "ScoreStore.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <unordered_map>
#include <mutex>
#include <sqlite3.h>

namespace scores {
namespace {

class Stmt {
  public:
    Stmt() = default;
    Stmt(sqlite3* db, const char* sql, std::string& error) {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s_, nullptr) != SQLITE_OK)
            error = sqlite3_errmsg(db);
    }
    ~Stmt() { sqlite3_finalize(s_); }
    Stmt(Stmt&& o) noexcept : s_(o.s_) { o.s_ = nullptr; }
    Stmt& operator=(Stmt&& o) noexcept {
        std::swap(s_, o.s_);
        return *this;
    }
    // Binds texts and integers in order, from 1.
    template <class... A>
    sqlite3_stmt* bind(const A&... args) {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
        int i = 1;
        (bindOne(i++, args), ...);
        return s_;
    }

  private:
    void bindOne(int i, const std::string& v) { sqlite3_bind_text(s_, i, v.data(), int(v.size()), SQLITE_TRANSIENT); }
    void bindOne(int i, int64_t v) { sqlite3_bind_int64(s_, i, v); }
    sqlite3_stmt* s_ = nullptr;
};

std::string columnText(sqlite3_stmt* s, int i) {
    auto* t = sqlite3_column_text(s, i);
    return t ? reinterpret_cast<const char*>(t) : "";
}

// Token buckets of one process, for the engine that has one process per store.
class Buckets {
  public:
    explicit Buckets(const Limits& l) : limits_(l) {}
    // 0 when the payer may go on (its tokens taken), otherwise the seconds until it may.
    double take(const Payer& p) {
        std::lock_guard lock(m_);
        auto now = std::chrono::steady_clock::now();
        double waitDevice = peek(devices_, p.device, limits_.deviceRate, limits_.deviceBurst, now);
        double waitAddress = peek(addresses_, p.address, limits_.addressRate, limits_.addressBurst, now);
        if (waitDevice > 0 || waitAddress > 0) return std::max(waitDevice, waitAddress);
        spend(devices_, p.device, limits_.deviceRate);
        spend(addresses_, p.address, limits_.addressRate);
        if (devices_.size() + addresses_.size() > 100000) prune(now);
        return 0;
    }

  private:
    struct Bucket {
        double tokens;
        std::chrono::steady_clock::time_point at;
    };
    using Map = std::unordered_map<std::string, Bucket>;
    static double peek(Map& m, const std::string& id, double rate, double burst, std::chrono::steady_clock::time_point now) {
        if (rate <= 0 || id.empty()) return 0;
        auto [it, fresh] = m.try_emplace(id, Bucket{burst, now});
        Bucket& b = it->second;
        b.tokens = std::min(burst, b.tokens + std::chrono::duration<double>(now - b.at).count() * rate);
        b.at = now;
        return b.tokens >= 1 ? 0 : (1 - b.tokens) / rate;
    }
    static void spend(Map& m, const std::string& id, double rate) {
        if (rate > 0 && !id.empty()) m[id].tokens -= 1;
    }
    // Full buckets say nothing: forget them.
    void prune(std::chrono::steady_clock::time_point now) {
        auto sweep = [&](Map& m, double rate, double burst) {
            for (auto it = m.begin(); it != m.end();)
                it = it->second.tokens + std::chrono::duration<double>(now - it->second.at).count() * rate >= burst
                         ? m.erase(it)
                         : std::next(it);
        };
        sweep(devices_, limits_.deviceRate, limits_.deviceBurst);
        sweep(addresses_, limits_.addressRate, limits_.addressBurst);
    }
    Limits limits_;
    std::mutex m_;
    Map devices_, addresses_;
};

std::string boardKey(const BoardId& b) { return b.game + ":" + std::to_string(b.mode); }

class SqliteStore : public Store {
  public:
    explicit SqliteStore(const Limits& l) : buckets_(l) {}
    bool open(const std::string& path, std::string& error) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            error = db_ ? sqlite3_errmsg(db_) : "cannot open";
            return false;
        }
        sqlite3_busy_timeout(db_, 2000);
        sqlite3_extended_result_codes(db_, 1);
        // The board column holds "<game>:<mode>" in one column with game and mode apart from
        // each other in the text; ids are values, never part of the SQL.
        const char* schema = "PRAGMA journal_mode=WAL;"
                             "PRAGMA synchronous=NORMAL;"
                             "CREATE TABLE IF NOT EXISTS scores(board TEXT NOT NULL, device TEXT NOT NULL,"
                             " score INTEGER NOT NULL, seq INTEGER NOT NULL, PRIMARY KEY(board, device));"
                             "CREATE INDEX IF NOT EXISTS scores_rank ON scores(board, score DESC, seq);"
                             "CREATE TABLE IF NOT EXISTS names(game TEXT NOT NULL, device TEXT NOT NULL,"
                             " name TEXT NOT NULL, PRIMARY KEY(game, device));";
        char* msg = nullptr;
        if (sqlite3_exec(db_, schema, nullptr, nullptr, &msg) != SQLITE_OK) {
            error = msg ? msg : "schema";
            sqlite3_free(msg);
            return false;
        }
        upsert_ = Stmt(db_,
                       "INSERT INTO scores(board, device, score, seq) VALUES(?1, ?2, ?3, ?4)"
                       " ON CONFLICT(board, device) DO UPDATE SET score = excluded.score, seq = excluded.seq"
                       " WHERE excluded.score > scores.score",
                       error);
        nameIfNew_ = Stmt(db_, "INSERT OR IGNORE INTO names(game, device, name) VALUES(?1, ?2, ?3)", error);
        setName_ = Stmt(db_,
                        "INSERT INTO names(game, device, name) VALUES(?1, ?2, ?3)"
                        " ON CONFLICT(game, device) DO UPDATE SET name = excluded.name",
                        error);
        top_ = Stmt(db_,
                    "SELECT s.device, COALESCE(n.name, ''), s.score FROM scores s"
                    " LEFT JOIN names n ON n.game = ?1 AND n.device = s.device"
                    " WHERE s.board = ?2 ORDER BY s.score DESC, s.seq ASC LIMIT ?3",
                    error);
        mine_ = Stmt(db_,
                     "SELECT s.score, s.seq, COALESCE(n.name, '') FROM scores s"
                     " LEFT JOIN names n ON n.game = ?1 AND n.device = s.device"
                     " WHERE s.board = ?2 AND s.device = ?3",
                     error);
        better_ = Stmt(db_,
                       "SELECT COUNT(*) FROM scores WHERE board = ?1 AND (score > ?2 OR (score = ?2 AND seq < ?3))",
                       error);
        count_ = Stmt(db_, "SELECT COUNT(*) FROM scores WHERE board = ?1", error);
        ping_ = Stmt(db_, "SELECT 1", error);
        return error.empty();
    }
    ~SqliteStore() override {
        upsert_ = {}, nameIfNew_ = {}, setName_ = {}, top_ = {}, mine_ = {}, better_ = {}, count_ = {}, ping_ = {};
        sqlite3_close(db_);
    }

    Outcome<Board> submit(const BoardId& board, const std::string& device, int64_t score,
                          const std::string& nameIfNew, int rows, const Payer& payer) override {
        if (double wait = buckets_.take(payer); wait > 0) return Outcome<Board>::limited(wait);
        std::lock_guard lock(m_);
        // Ties rank by who reached the score first.
        int64_t seq = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
        seq = std::max(seq, lastSeq_ + 1);
        lastSeq_ = seq;
        std::string b = boardKey(board);
        if (!exec("BEGIN IMMEDIATE")) return Outcome<Board>::failed(cause());
        bool ok = sqlite3_step(upsert_.bind(b, device, score, seq)) == SQLITE_DONE;
        if (ok && !nameIfNew.empty()) ok = sqlite3_step(nameIfNew_.bind(board.game, device, nameIfNew)) == SQLITE_DONE;
        if (!ok || !exec("COMMIT")) {
            std::string why = cause();
            exec("ROLLBACK");
            return Outcome<Board>::failed(why);
        }
        return read(board, device, rows);
    }

    Outcome<Board> board(const BoardId& board, const std::string& device, int rows, const Payer& payer) override {
        if (double wait = buckets_.take(payer); wait > 0) return Outcome<Board>::limited(wait);
        std::lock_guard lock(m_);
        return read(board, device, rows);
    }

    Outcome<Unit> setName(const std::string& game, const std::string& device, const std::string& name,
                          const Payer& payer) override {
        if (double wait = buckets_.take(payer); wait > 0) return Outcome<Unit>::limited(wait);
        std::lock_guard lock(m_);
        if (sqlite3_step(setName_.bind(game, device, name)) != SQLITE_DONE) return Outcome<Unit>::failed(cause());
        return Outcome<Unit>::done({});
    }

    std::optional<std::string> unready() override {
        std::lock_guard lock(m_);
        sqlite3_stmt* s = ping_.bind();
        bool ok = sqlite3_step(s) == SQLITE_ROW;
        sqlite3_reset(s);
        if (ok) return std::nullopt;
        return cause();
    }

    std::optional<int64_t> count(const BoardId& board) override {
        std::lock_guard lock(m_);
        sqlite3_stmt* s = count_.bind(boardKey(board));
        std::optional<int64_t> n;
        if (sqlite3_step(s) == SQLITE_ROW) n = sqlite3_column_int64(s, 0);
        sqlite3_reset(s);
        return n;
    }

  private:
    // Under the lock: the best rows and the device's own row.
    Outcome<Board> read(const BoardId& board, const std::string& device, int rows) {
        std::string b = boardKey(board);
        Board out;
        if (rows > 0) {
            sqlite3_stmt* s = top_.bind(board.game, b, int64_t(rows));
            int rc;
            while ((rc = sqlite3_step(s)) == SQLITE_ROW)
                out.top.push_back({columnText(s, 0), columnText(s, 1), sqlite3_column_int64(s, 2), int(out.top.size()) + 1});
            sqlite3_reset(s);
            if (rc != SQLITE_DONE) return Outcome<Board>::failed(cause());
        }
        sqlite3_stmt* s = mine_.bind(board.game, b, device);
        int rc = sqlite3_step(s);
        if (rc != SQLITE_ROW) {
            sqlite3_reset(s);
            if (rc == SQLITE_DONE) return Outcome<Board>::done(std::move(out));
            return Outcome<Board>::failed(cause());
        }
        out.mine = {device, columnText(s, 2), sqlite3_column_int64(s, 0), 0};
        int64_t seq = sqlite3_column_int64(s, 1);
        sqlite3_reset(s); // no read left open between requests
        sqlite3_stmt* q = better_.bind(b, out.mine.score, seq);
        rc = sqlite3_step(q);
        if (rc == SQLITE_ROW) out.mine.rank = int(sqlite3_column_int64(q, 0)) + 1;
        sqlite3_reset(q);
        if (rc != SQLITE_ROW) return Outcome<Board>::failed(cause());
        return Outcome<Board>::done(std::move(out));
    }
    // "sqlite: database or disk is full (No space left on device)"
    std::string cause() {
        std::string why = std::string("sqlite: ") + sqlite3_errmsg(db_);
        switch (sqlite3_extended_errcode(db_)) {
        case SQLITE_IOERR_WRITE: why += " (write failed: disk full or file too large?)"; break;
        case SQLITE_IOERR_FSYNC: why += " (fsync failed)"; break;
        case SQLITE_IOERR_TRUNCATE: why += " (truncate failed)"; break;
        default:
            if (int e = sqlite3_system_errno(db_)) why += std::string(" (") + std::strerror(e) + ")";
        }
        return why;
    }
    bool exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    Buckets buckets_;
    std::mutex m_;
    sqlite3* db_ = nullptr;
    Stmt upsert_, nameIfNew_, setName_, top_, mine_, better_, count_, ping_;
    int64_t lastSeq_ = 0;
};

} // namespace

std::unique_ptr<Store> openSqlite(const std::string& path, const Limits& limits, std::string& error) {
    auto s = std::make_unique<SqliteStore>(limits);
    if (!s->open(path, error)) return nullptr;
    return s;
}

} // namespace scores

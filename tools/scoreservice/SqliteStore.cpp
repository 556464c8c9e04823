// SQLite engine: one connection behind a lock, prepared statements only, WAL journal.
#include "ScoreStore.h"

#include <chrono>
#include <mutex>
#include <sqlite3.h>

namespace scores {
namespace {

// Owns one prepared statement. Declaring the move operations rules out copies, so a handle is
// finalized once. Bindings and read position live in the statement itself, so two threads must not
// use the same one at once.
class Stmt {
  public:
    Stmt() = default;
    // Writes error on failure and leaves it alone on success, so open can prepare a series of
    // statements and test the string once at the end.
    Stmt(sqlite3* db, const char* sql, std::string& error) {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s_, nullptr) != SQLITE_OK)
            error = sqlite3_errmsg(db);
    }
    ~Stmt() { sqlite3_finalize(s_); }
    Stmt(Stmt&& o) noexcept : s_(o.s_) { o.s_ = nullptr; }
    // Swapping hands the old handle to the temporary on the right, whose destructor finalizes it.
    // Assigning {} therefore releases a statement.
    Stmt& operator=(Stmt&& o) noexcept {
        std::swap(s_, o.s_);
        return *this;
    }
    // Binds texts and integers in order, from 1.
    template <class... A>
    sqlite3_stmt* bind(const A&... args) {
        // SQLite refuses to bind to a statement that has been stepped and not reset. A reset keeps
        // the old values, hence the separate clearing.
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
        int i = 1;
        (bindOne(i++, args), ...);
        return s_;
    }

  private:
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string need not outlive the
    // call.
    void bindOne(int i, const std::string& v) { sqlite3_bind_text(s_, i, v.data(), int(v.size()), SQLITE_TRANSIENT); }
    void bindOne(int i, int64_t v) { sqlite3_bind_int64(s_, i, v); }
    sqlite3_stmt* s_ = nullptr;
};

// Copies the text, because SQLite's pointer is good only until the next step or reset. A NULL
// column becomes an empty string.
std::string columnText(sqlite3_stmt* s, int i) {
    auto* t = sqlite3_column_text(s, i);
    return t ? reinterpret_cast<const char*>(t) : "";
}

// open must succeed before the other methods are used. After that, submit, setName, top, row and
// count each hold m_ from start to end, because they share one connection and its statements.
class SqliteStore : public Store {
  public:
    bool open(const std::string& path, std::string& error) {
        // NOMUTEX turns off SQLite's own locking of the connection, which makes m_ the sole guard
        // between threads. A failed open can still leave a handle, which supplies the message and
        // is closed by the destructor.
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            error = db_ ? sqlite3_errmsg(db_) : "cannot open";
            return false;
        }
        // When another connection holds the lock, a statement waits up to 2 seconds before it
        // fails as busy.
        sqlite3_busy_timeout(db_, 2000);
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
        // The WHERE clause changes the row for a strictly higher score alone. With 500 stored, a
        // new 500 or 300 leaves both score and seq as they were, so repeating a score does not
        // cost the device its place in a tie.
        upsert_ = Stmt(db_,
                       "INSERT INTO scores(board, device, score, seq) VALUES(?1, ?2, ?3, ?4)"
                       " ON CONFLICT(board, device) DO UPDATE SET score = excluded.score, seq = excluded.seq"
                       " WHERE excluded.score > scores.score",
                       error);
        // Names are keyed by game and device, so one name serves all modes of a game; an existing
        // name makes this a no-op.
        nameIfNew_ = Stmt(db_, "INSERT OR IGNORE INTO names(game, device, name) VALUES(?1, ?2, ?3)", error);
        setName_ = Stmt(db_,
                        "INSERT INTO names(game, device, name) VALUES(?1, ?2, ?3)"
                        " ON CONFLICT(game, device) DO UPDATE SET name = excluded.name",
                        error);
        // The left join keeps devices that have no name, and COALESCE turns their missing name
        // into ''.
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
        // Counts the rows ahead of a given one. Its condition must follow the same order as top_,
        // or a device's rank would disagree with its place in the list.
        better_ = Stmt(db_,
                       "SELECT COUNT(*) FROM scores WHERE board = ?1 AND (score > ?2 OR (score = ?2 AND seq < ?3))",
                       error);
        count_ = Stmt(db_, "SELECT COUNT(*) FROM scores WHERE board = ?1", error);
        // Relies on the caller passing an empty error string; leftover text would count as a
        // failure.
        return error.empty();
    }
    ~SqliteStore() override {
        // sqlite3_close refuses while statements are still open, and the members' own destructors
        // would run only after it, so they are released here first.
        upsert_ = {}, nameIfNew_ = {}, setName_ = {}, top_ = {}, mine_ = {}, better_ = {}, count_ = {};
        sqlite3_close(db_);
    }

    bool submit(const std::string& game, const std::string& board, const std::string& device, int64_t score,
                const std::string& nameIfNew) override {
        std::lock_guard lock(m_);
        // Ties rank by who reached the score first.
        int64_t seq = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
        // Keeps seq rising within this process even when the clock stands still or steps back:
        // after 1000, a clock reading of 990 gives 1001.
        seq = std::max(seq, lastSeq_ + 1);
        lastSeq_ = seq;
        // Takes the write lock at the start, so a busy database fails here before anything has
        // changed. The score and the first name then commit together or not at all.
        if (!exec("BEGIN IMMEDIATE")) return false;
        bool ok = sqlite3_step(upsert_.bind(board, device, score, seq)) == SQLITE_DONE;
        if (ok && !nameIfNew.empty()) ok = sqlite3_step(nameIfNew_.bind(game, device, nameIfNew)) == SQLITE_DONE;
        if (!ok) {
            exec("ROLLBACK");
            return false;
        }
        return exec("COMMIT");
    }

    bool setName(const std::string& game, const std::string& device, const std::string& name) override {
        std::lock_guard lock(m_);
        return sqlite3_step(setName_.bind(game, device, name)) == SQLITE_DONE;
    }

    std::optional<std::vector<Row>> top(const std::string& game, const std::string& board, int n) override {
        std::lock_guard lock(m_);
        std::vector<Row> rows;
        sqlite3_stmt* s = top_.bind(game, board, int64_t(n));
        int rc;
        // The rank is the position in the sorted result: the first row is added while the vector
        // is empty and gets 1.
        while ((rc = sqlite3_step(s)) == SQLITE_ROW)
            rows.push_back({columnText(s, 0), columnText(s, 1), sqlite3_column_int64(s, 2), int(rows.size()) + 1});
        // An error partway drops the rows read so far, so a short list is never passed off as the
        // whole board.
        if (rc != SQLITE_DONE) return std::nullopt;
        return rows;
    }

    std::optional<Row> row(const std::string& game, const std::string& board, const std::string& device) override {
        std::lock_guard lock(m_);
        sqlite3_stmt* s = mine_.bind(game, board, device);
        int rc = sqlite3_step(s);
        if (rc != SQLITE_ROW) {
            sqlite3_reset(s);
            // SQLITE_DONE means the query ran and found nothing, which gives an empty row with
            // rank 0; other codes are failures.
            return rc == SQLITE_DONE ? std::optional<Row>(Row{}) : std::nullopt;
        }
        // The values are copied out before the reset below ends access to the columns.
        Row r{device, columnText(s, 2), sqlite3_column_int64(s, 0), 0};
        int64_t seq = sqlite3_column_int64(s, 1);
        sqlite3_reset(s); // no read left open between requests
        sqlite3_stmt* b = better_.bind(board, r.score, seq);
        rc = sqlite3_step(b);
        // Rank is the number of better rows plus one. With 900, 700 and a later 700, the last has
        // two ahead of it and ranks 3.
        if (rc == SQLITE_ROW) r.rank = int(sqlite3_column_int64(b, 0)) + 1;
        sqlite3_reset(b);
        if (rc != SQLITE_ROW) return std::nullopt;
        return r;
    }

    std::optional<int64_t> count(const std::string& board) override {
        std::lock_guard lock(m_);
        sqlite3_stmt* s = count_.bind(board);
        std::optional<int64_t> n;
        // COUNT(*) yields one row even for an unknown board, so that gives 0, while nullopt means
        // the step failed.
        if (sqlite3_step(s) == SQLITE_ROW) n = sqlite3_column_int64(s, 0);
        sqlite3_reset(s);
        return n;
    }

  private:
    bool exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    std::mutex m_;
    sqlite3* db_ = nullptr;
    Stmt upsert_, nameIfNew_, setName_, top_, mine_, better_, count_;
    int64_t lastSeq_ = 0;
};

} // namespace

std::unique_ptr<Store> openSqlite(const std::string& path, std::string& error) {
    auto s = std::make_unique<SqliteStore>();
    // On failure the half-opened store is destroyed on return, which closes its connection; error
    // keeps the reason.
    if (!s->open(path, error)) return nullptr;
    return s;
}

} // namespace scores

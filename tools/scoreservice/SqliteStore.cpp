// SQLite engine: one connection behind a lock, prepared statements only, WAL journal.
#include "ScoreStore.h"
#include "Verified.h"
#include "base/Hex.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <random>
#include <unordered_map>
#include <mutex>
#include <sqlite3.h>

namespace scores {
namespace {

// Owns one prepared statement: it moves but does not copy, and the destructor finalizes the
// handle. A default or moved-from Stmt holds null, on which sqlite3_finalize does nothing.
class Stmt {
  public:
    Stmt() = default;
    // Writes error only on failure, so a caller can prepare many statements in a row and test the
    // string once at the end.
    Stmt(sqlite3* db, const char* sql, std::string& error) {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s_, nullptr) != SQLITE_OK)
            error = sqlite3_errmsg(db);
    }
    ~Stmt() { sqlite3_finalize(s_); }
    Stmt(Stmt&& o) noexcept : s_(o.s_) { o.s_ = nullptr; }
    // Swapping hands the old handle to the right-hand side, whose destructor finalizes it. That is
    // why assigning an empty Stmt releases the statement at once.
    Stmt& operator=(Stmt&& o) noexcept {
        std::swap(s_, o.s_);
        return *this;
    }
    // Binds texts and integers in order, from 1.
    template <class... A>
    sqlite3_stmt* bind(const A&... args) {
        // SQLite refuses to bind to a statement that was stepped and not reset, so the reset comes
        // first. Clearing then keeps values of an earlier call from staying in a parameter.
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
        int i = 1;
        (bindOne(i++, args), ...);
        return s_;
    }

  private:
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's string may be gone before
    // the statement is stepped.
    void bindOne(int i, const std::string& v) { sqlite3_bind_text(s_, i, v.data(), int(v.size()), SQLITE_TRANSIENT); }
    void bindOne(int i, int64_t v) { sqlite3_bind_int64(s_, i, v); }
    sqlite3_stmt* s_ = nullptr;
};

// NULL reads as an empty string. The text ends at its first zero byte, so binary values go through
// columnBytes instead. The result is a copy and stays valid after the statement is reset.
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
        // The lock is held from the first peek to the last spend, so two threads cannot both take
        // the same last token.
        std::lock_guard lock(m_);
        auto now = std::chrono::steady_clock::now();
        // Both buckets are looked at before either is charged: a payer refused for its address
        // does not lose a device token as well.
        double waitDevice = peek(devices_, p.device, limits_.deviceRate, limits_.deviceBurst, now);
        double waitAddress = peek(addresses_, p.address, limits_.addressRate, limits_.addressBurst, now);
        if (waitDevice > 0 || waitAddress > 0) return std::max(waitDevice, waitAddress);
        spend(devices_, p.device, limits_.deviceRate);
        spend(addresses_, p.address, limits_.addressRate);
        // The sweep walks both maps whole, so it waits until they hold more than 100000 buckets
        // together.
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
        // A rate of zero or below switches that limit off, and a payer without this id is not held
        // to it. No bucket is made in either case.
        if (rate <= 0 || id.empty()) return 0;
        // An id seen for the first time starts with a full bucket, so it may use its whole burst
        // at once.
        auto [it, fresh] = m.try_emplace(id, Bucket{burst, now});
        Bucket& b = it->second;
        // Tokens are refilled on demand from the time passed, and capped at burst. A burst below 1
        // would never reach the whole token that a request needs.
        b.tokens = std::min(burst, b.tokens + std::chrono::duration<double>(now - b.at).count() * rate);
        b.at = now;
        // The wait is the missing part of one token over the rate: with 0.25 tokens at 0.5 per
        // second it is 0.75 / 0.5 = 1.5 seconds.
        return b.tokens >= 1 ? 0 : (1 - b.tokens) / rate;
    }
    // Relies on peek having just made and refilled the bucket under the same lock. The condition
    // mirrors the one in peek, otherwise m[id] would create an entry for a limit that is off.
    static void spend(Map& m, const std::string& id, double rate) {
        if (rate > 0 && !id.empty()) m[id].tokens -= 1;
    }
    // Full buckets say nothing: forget them.
    void prune(std::chrono::steady_clock::time_point now) {
        // A bucket that would be full by now behaves just like the fresh one peek would create, so
        // erasing it changes no later answer. Buckets still refilling are kept.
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

// A level gives at most this many stars (a verdict above it is a fault, never a score).
constexpr int kMaxLevelStars = 99;

// The mode is a number and holds no colon, so the last colon parts the two and different boards
// cannot share a key, even when a game id contains colons itself.
std::string boardKey(const BoardId& b) { return b.game + ":" + std::to_string(b.mode); }

// Keeps two kinds of boards over one connection. Submitted scores go straight into scores. Replays
// are queued, leased to a worker and decided, and a verified one is credited to level_best, totals
// and the two count tables in the verdict's own transaction. Public methods charge the payer first
// where they take one, then lock m_; the private helpers that use the connection expect that lock
// to be held.
class SqliteStore : public Store {
  public:
    explicit SqliteStore(const Limits& l) : buckets_(l) {}
    // The caller passes error in empty, because success is judged at the end by whether it still
    // is. After a failure the object is only fit to be destroyed.
    bool open(const std::string& path, std::string& error) {
        // NOMUTEX turns off SQLite's own locking of the connection, which leaves m_ as the one
        // thing that keeps threads apart.
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            // SQLite usually gives back a handle even when opening fails, and it carries the
            // message. The destructor closes it; db_ stays null only when no handle could be
            // allocated.
            error = db_ ? sqlite3_errmsg(db_) : "cannot open";
            return false;
        }
        // Another process may hold the write lock; SQLite then retries for up to 2000 ms before it
        // reports busy. m_ stays locked meanwhile, so other threads of this process wait too.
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
                             " name TEXT NOT NULL, PRIMARY KEY(game, device));"
                             // Replays once per id; state queued (leased while lease_until is ahead),
                             // verified, rejected or held.
                             "CREATE TABLE IF NOT EXISTS replays(game TEXT NOT NULL, id TEXT NOT NULL,"
                             " device TEXT NOT NULL, body BLOB NOT NULL, state TEXT NOT NULL, seq INTEGER NOT NULL,"
                             " received_ms INTEGER NOT NULL, lease_until INTEGER NOT NULL DEFAULT 0,"
                             " lease_owner TEXT NOT NULL DEFAULT '', ticket TEXT NOT NULL DEFAULT '',"
                             " deliveries INTEGER NOT NULL DEFAULT 0, stars INTEGER NOT NULL DEFAULT 0,"
                             " reason TEXT NOT NULL DEFAULT '', scene TEXT NOT NULL DEFAULT '',"
                             " build TEXT NOT NULL DEFAULT '', decided_ms INTEGER NOT NULL DEFAULT 0,"
                             " PRIMARY KEY(game, id));"
                             "CREATE INDEX IF NOT EXISTS replays_queue ON replays(game, lease_until, seq)"
                             " WHERE state = 'queued';"
                             "CREATE INDEX IF NOT EXISTS replays_held ON replays(game, build) WHERE state = 'held';"
                             // Verified boards; period "all" or an ISO week. nstars = -stars, so that
                             // one ascending index is the board's order.
                             "CREATE TABLE IF NOT EXISTS level_best(game TEXT NOT NULL, period TEXT NOT NULL,"
                             " device TEXT NOT NULL, scene TEXT NOT NULL, stars INTEGER NOT NULL,"
                             " verified_ms INTEGER NOT NULL, replay TEXT NOT NULL,"
                             " PRIMARY KEY(game, period, device, scene));"
                             "CREATE TABLE IF NOT EXISTS totals(game TEXT NOT NULL, period TEXT NOT NULL,"
                             " device TEXT NOT NULL, nstars INTEGER NOT NULL, reached_ms INTEGER NOT NULL,"
                             " PRIMARY KEY(game, period, device));"
                             "CREATE INDEX IF NOT EXISTS totals_rank ON totals(game, period, nstars, reached_ms, device);"
                             // Devices per total, and per total and day reached: a rank adds these up.
                             "CREATE TABLE IF NOT EXISTS score_counts(game TEXT NOT NULL, period TEXT NOT NULL,"
                             " stars INTEGER NOT NULL, n INTEGER NOT NULL, PRIMARY KEY(game, period, stars));"
                             "CREATE TABLE IF NOT EXISTS day_counts(game TEXT NOT NULL, period TEXT NOT NULL,"
                             " stars INTEGER NOT NULL, day INTEGER NOT NULL, n INTEGER NOT NULL,"
                             " PRIMARY KEY(game, period, stars, day));"
                             "CREATE TABLE IF NOT EXISTS replay_counts(game TEXT NOT NULL, what TEXT NOT NULL,"
                             " n INTEGER NOT NULL, PRIMARY KEY(game, what));";
        char* msg = nullptr;
        // Runs at every start; IF NOT EXISTS leaves existing tables and their rows alone. It also
        // comes before the prepares below, since SQLite resolves table and column names while
        // preparing.
        if (sqlite3_exec(db_, schema, nullptr, nullptr, &msg) != SQLITE_OK) {
            error = msg ? msg : "schema";
            sqlite3_free(msg);
            return false;
        }
        // Only a higher score replaces the row. With 500 stored, another 500 changes nothing and
        // keeps the earlier seq, so the device does not lose its place among equals. The statement
        // still ends in SQLITE_DONE then.
        upsert_ = Stmt(db_,
                       "INSERT INTO scores(board, device, score, seq) VALUES(?1, ?2, ?3, ?4)"
                       " ON CONFLICT(board, device) DO UPDATE SET score = excluded.score, seq = excluded.seq"
                       " WHERE excluded.score > scores.score",
                       error);
        // Leaves an existing name as it is; setName_ below is the one that overwrites.
        nameIfNew_ = Stmt(db_, "INSERT OR IGNORE INTO names(game, device, name) VALUES(?1, ?2, ?3)", error);
        setName_ = Stmt(db_,
                        "INSERT INTO names(game, device, name) VALUES(?1, ?2, ?3)"
                        " ON CONFLICT(game, device) DO UPDATE SET name = excluded.name",
                        error);
        // Names belong to a game and scores to a board, hence two parameters: a device has one
        // name across all modes of a game. A device without a name still appears, with an empty
        // one.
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
        // Counts the rows that come ahead in the order top_ uses, higher score first and then
        // lower seq. The two must agree, or a device's own rank would contradict the list.
        better_ = Stmt(db_,
                       "SELECT COUNT(*) FROM scores WHERE board = ?1 AND (score > ?2 OR (score = ?2 AND seq < ?3))",
                       error);
        count_ = Stmt(db_, "SELECT COUNT(*) FROM scores WHERE board = ?1", error);
        ping_ = Stmt(db_, "SELECT 1", error);
        prepareReplays(error);
        return error.empty();
    }
    // Statements are released by hand because members are destroyed only after this body, and
    // sqlite3_close refuses to close a connection that still has unfinalized statements.
    ~SqliteStore() override {
        upsert_ = {}, nameIfNew_ = {}, setName_ = {}, top_ = {}, mine_ = {}, better_ = {}, count_ = {}, ping_ = {};
        for (Stmt* st : replayStmts())
            *st = {};
        sqlite3_close(db_);
    }

    Outcome<Board> submit(const BoardId& board, const std::string& device, int64_t score,
                          const std::string& nameIfNew, int rows, const Payer& payer) override {
        // A limited payer is turned away before the lock, so refused requests cost no database
        // work and do not queue behind others.
        if (double wait = buckets_.take(payer); wait > 0) return Outcome<Board>::limited(wait);
        std::lock_guard lock(m_);
        int64_t seq = nextSeq(); // ties rank by who reached the score first
        std::string b = boardKey(board);
        // IMMEDIATE takes the write lock at the start, so a busy database shows up here, before
        // anything was written. Score and first name are then stored together or not at all.
        if (!exec("BEGIN IMMEDIATE")) return Outcome<Board>::failed(cause());
        bool ok = sqlite3_step(upsert_.bind(b, device, score, seq)) == SQLITE_DONE;
        if (ok && !nameIfNew.empty()) ok = sqlite3_step(nameIfNew_.bind(board.game, device, nameIfNew)) == SQLITE_DONE;
        if (!ok || !exec("COMMIT")) {
            // The message is fetched before ROLLBACK, which would replace the connection's last
            // error with its own result.
            std::string why = cause();
            exec("ROLLBACK");
            return Outcome<Board>::failed(why);
        }
        // Still under the same lock, so the reply shows the stored best, which may be higher than
        // the score just sent. If this read fails the score is committed all the same; sending it
        // again changes nothing.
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

    // An empty optional means ready. The probe reads no table; it shows that the connection can
    // still run a statement.
    std::optional<std::string> unready() override {
        std::lock_guard lock(m_);
        sqlite3_stmt* s = ping_.bind();
        bool ok = sqlite3_step(s) == SQLITE_ROW;
        sqlite3_reset(s);
        if (ok) return std::nullopt;
        return cause();
    }

    // COUNT yields a row for an unknown board too, so that gives 0, while an empty optional means
    // that the query failed.
    std::optional<int64_t> count(const BoardId& board) override {
        std::lock_guard lock(m_);
        sqlite3_stmt* s = count_.bind(boardKey(board));
        std::optional<int64_t> n;
        if (sqlite3_step(s) == SQLITE_ROW) n = sqlite3_column_int64(s, 0);
        sqlite3_reset(s);
        return n;
    }

    // ------------------------------------------------------------ replays and verified boards

    Outcome<std::string> putReplay(const std::string& game, const std::string& device, const std::string& body,
                                   const Payer& payer) override {
        if (double wait = buckets_.take(payer); wait > 0) return Outcome<std::string>::limited(wait);
        // The id is derived from the body alone, so uploading the same replay again for a game
        // meets the primary key and is ignored; the first device keeps it.
        std::string id = replayIdOf(body);
        bool fresh = false;
        {
            std::lock_guard lock(m_);
            auto err = transaction([&] {
                if (!run(putReplay_.bind(game, id, device, body, nextSeq(), wallMs()))) return false;
                // Must be read before bump, whose own upsert would overwrite the change count.
                // Zero means the replay was already there.
                fresh = sqlite3_changes(db_) > 0;
                // "received" counts each stored upload call, repeats included, while "queued"
                // counts a replay only when it is new.
                return bump(game, "received") && (!fresh || bump(game, "queued"));
            });
            if (err) return Outcome<std::string>::failed(*err);
        }
        // Workers are woken after the lock is released, so they do not wake only to wait for it. A
        // repeat adds no work and wakes nobody.
        if (fresh) queueWake_.notify_all();
        return Outcome<std::string>::done(id);
    }

    // Hands out one replay under a lease, waiting up to blockMs for one to appear. An empty
    // optional is the normal answer when the time runs out. A replay whose lease passes without a
    // verdict is offered again.
    Outcome<std::optional<QueuedReplay>> takeReplay(const std::string& game, const std::string& worker, int leaseMs,
                                                    int blockMs) override {
        using Out = Outcome<std::optional<QueuedReplay>>;
        // A negative blockMs counts as 0, which means one look and no wait. The deadline uses the
        // steady clock, so setting the system time does not stretch it.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, blockMs));
        std::unique_lock lock(m_);
        for (;;) {
            std::optional<QueuedReplay> got;
            // Choosing and leasing share one write transaction; otherwise two processes could pick
            // the same row before either had marked it.
            auto err = transaction([&] {
                // Leases are stored in the database and compared by other processes and after
                // restarts, so they need wall time, not the steady clock used for the deadline.
                int64_t now = wallMs();
                int rc = query(nextQueued_.bind(game, now), [&](sqlite3_stmt* s) {
                    // The row was read before lease_ adds 1 to deliveries, so the same 1 is added
                    // here: a replay with 0 stored goes out as delivery 1.
                    got = QueuedReplay{columnText(s, 0), game, columnText(s, 1), columnBytes(s, 2), token(),
                                       int(sqlite3_column_int64(s, 3)) + 1};
                });
                if (rc != SQLITE_DONE) return false;
                // With nothing queued the empty transaction simply commits. A lease lasts at least
                // 1 ms.
                return !got || run(lease_.bind(game, got->id, now + std::max(1, leaseMs), worker, got->ticket));
            });
            if (err) return Out::failed(*err);
            auto now = std::chrono::steady_clock::now();
            // Tested after the look, so even an expired deadline gets one try. The wait below
            // releases m_, which lets other threads store the replay that ends it.
            if (got || now >= deadline) return Out::done(std::move(got));
            // Another process may queue (or a lease run out): look again at least every 50 ms.
            queueWake_.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(50)));
        }
    }

    // Records a verdict and, when verified, credits it to the boards. Calling it again for a
    // decided replay succeeds without effect, so a worker may repeat it after an unclear answer.
    Outcome<Unit> finishReplay(const QueuedReplay& q, const ReplayVerdict& v, int64_t nowMs) override {
        if (v.kind != "verified" && v.kind != "rejected" && v.kind != "held")
            return Outcome<Unit>::failed("unknown verdict " + v.kind);
        // Checked before any write: the stars feed sums and counters that are later adjusted only
        // by differences.
        if (v.stars < 0 || v.stars > kMaxLevelStars) return Outcome<Unit>::failed("verdict stars out of range");
        std::lock_guard lock(m_);
        // Carries a failure that is not SQLite's. Without it the caller would get the connection's
        // last message, which says nothing about an unknown id.
        std::string problem;
        auto err = transaction([&] {
            std::string state, device;
            int rc = query(replayState_.bind(q.game, q.id), [&](sqlite3_stmt* s) {
                state = columnText(s, 0);
                device = columnText(s, 1);
            });
            if (rc != SQLITE_DONE) return false;
            // The state column is NOT NULL and is only written with non-empty words, so an empty
            // string here means that no row was found.
            if (state.empty()) {
                problem = "unknown replay " + q.id;
                return false;
            }
            // Decided once: a retry, a second delivery or a second worker changes nothing.
            if (state == "verified" || state == "rejected" || (state == "held" && v.kind == "held")) return true;
            // Reached from "queued", or from "held" with a final verdict. It also clears the lease
            // and stores the build id that requeueHeld searches by.
            if (!run(decide_.bind(q.game, q.id, v.kind, int64_t(v.stars), v.reason, v.scene, v.buildId, nowMs)))
                return false;
            if (v.kind == "held") return bump(q.game, "held");
            if (v.kind == "rejected") return bump(q.game, "rejected:" + v.reason);
            // The week is the one of the decision, nowMs, not that of the upload. Tally and both
            // credits commit with the state change, so a verified replay is credited exactly once
            // or stays undecided.
            return bump(q.game, "verified") && credit(q.game, "all", device, v, q.id, nowMs) &&
                   credit(q.game, isoWeek(nowMs), device, v, q.id, nowMs);
        });
        if (err) return Outcome<Unit>::failed(problem.empty() ? *err : problem);
        return Outcome<Unit>::done({});
    }

    // Puts held replays of the given builds back in the queue and tells how many. The result is
    // all or nothing; a build id listed twice counts once, since its rows are no longer held the
    // second time.
    Outcome<int64_t> requeueHeld(const std::string& game, const std::vector<std::string>& buildIds) override {
        int64_t n = 0;
        {
            std::lock_guard lock(m_);
            auto err = transaction([&] {
                for (auto& b : buildIds) {
                    // One seq serves all rows of a build, and it is a new one, so they line up
                    // behind never-leased replays that were already waiting.
                    if (!run(requeue_.bind(game, b, nextSeq()))) return false;
                    n += sqlite3_changes(db_);
                }
                return true;
            });
            if (err) return Outcome<int64_t>::failed(*err);
        }
        if (n > 0) queueWake_.notify_all();
        return Outcome<int64_t>::done(n);
    }

    Outcome<BoardPage> verifiedTop(const std::string& game, Period p, const std::string& cursor, int limit,
                                   int64_t nowMs) override {
        // Boards are ordered by negated stars, and the largest star count negates to the smallest
        // key without overflow, so the first page needs no query of its own.
        verified::Key after{std::numeric_limits<int64_t>::max(), 0, ""}; // before every row
        if (!cursor.empty()) {
            auto k = verified::parseCursor(cursor);
            if (!k) return Outcome<BoardPage>::failed("bad cursor");
            after = *k;
        }
        limit = verified::clampLimit(limit);
        std::string period = verified::period(p, nowMs);
        std::lock_guard lock(m_);
        BoardPage page;
        // Asks for one row more than the page holds; finishPage uses it only to learn whether
        // another page follows. Paging by key instead of offset keeps a page from shifting when
        // rows ahead of it change.
        if (!rows(pageAfter_.bind(game, period, -after.stars, after.reachedMs, after.device, int64_t(limit) + 1),
                  page.rows))
            return Outcome<BoardPage>::failed(cause());
        return finishPage(game, period, page, limit);
    }

    Outcome<BoardPage> verifiedAround(const std::string& game, Period p, const std::string& device, int radius,
                                      int64_t nowMs) override {
        // Bounds the work of one request: at most 500 rows on each side of the device.
        radius = std::clamp(radius, 0, 500);
        std::string period = verified::period(p, nowMs);
        std::lock_guard lock(m_);
        std::optional<verified::Key> mine;
        if (query(total_.bind(game, period, device), [&](sqlite3_stmt* s) {
                mine = verified::Key{-sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1), device};
            }) != SQLITE_DONE)
            return Outcome<BoardPage>::failed(cause());
        BoardPage page;
        // A device without a total in this period gets no rows, only the board's size. That is an
        // answer, not an error.
        if (!mine) {
            auto total = boardTotal(game, period);
            if (!total) return Outcome<BoardPage>::failed(cause());
            page.total = *total;
            return Outcome<BoardPage>::done(std::move(page));
        }
        std::vector<RankedRow> before;
        // Read backwards from the device, so that LIMIT keeps its nearest neighbours; the reversed
        // copy below restores board order.
        if (!rows(pageBefore_.bind(game, period, -mine->stars, mine->reachedMs, device, int64_t(radius)), before))
            return Outcome<BoardPage>::failed(cause());
        page.rows.assign(before.rbegin(), before.rend());
        std::vector<RankedRow> from;
        // From the device's own row on: the cursor just before it.
        if (!rows(pageFrom_.bind(game, period, -mine->stars, mine->reachedMs, device, int64_t(radius) + 2), from))
            return Outcome<BoardPage>::failed(cause());
        page.rows.insert(page.rows.end(), from.begin(), from.end());
        // The limit counts the neighbours above, the device and radius rows below. With radius 2
        // and 2 rows above it is 5; pageFrom_ may bring 4, making 6, and the sixth only signals
        // that more follow.
        return finishPage(game, period, page, int(before.size()) + radius + 1);
    }

    // Reads the all-time bests only. A device without verified levels gets an empty list.
    Outcome<std::vector<LevelStars>> deviceLevels(const std::string& game, const std::string& device) override {
        std::lock_guard lock(m_);
        std::vector<LevelStars> out;
        if (query(levelsOf_.bind(game, device), [&](sqlite3_stmt* s) {
                out.push_back({columnText(s, 0), int(sqlite3_column_int64(s, 1)), sqlite3_column_int64(s, 2)});
            }) != SQLITE_DONE)
            return Outcome<std::vector<LevelStars>>::failed(cause());
        return Outcome<std::vector<LevelStars>>::done(std::move(out));
    }

    Outcome<std::optional<ReplayVerdict>> replayStatus(const std::string& game, const std::string& id) override {
        std::lock_guard lock(m_);
        std::optional<ReplayVerdict> v;
        if (query(status_.bind(game, id), [&](sqlite3_stmt* s) {
                // A waiting or leased replay has no verdict yet, so it gives the same empty
                // optional as an unknown id.
                if (columnText(s, 0) == "queued") return;
                v = ReplayVerdict{columnText(s, 0), int(sqlite3_column_int64(s, 1)), columnText(s, 2),
                                  columnText(s, 3), columnText(s, 4)};
            }) != SQLITE_DONE)
            return Outcome<std::optional<ReplayVerdict>>::failed(cause());
        return Outcome<std::optional<ReplayVerdict>>::done(std::move(v));
    }

    Outcome<ReplayCounts> replayCounts(const std::string& game) override {
        std::lock_guard lock(m_);
        ReplayCounts c;
        // These are running tallies that only grow, whereas the second query counts the rows
        // waiting or held at this moment. A leased replay still counts as pending. The "held"
        // tally is not used here.
        int rc = query(counts_.bind(game), [&](sqlite3_stmt* s) {
            std::string what = columnText(s, 0);
            int64_t n = sqlite3_column_int64(s, 1);
            if (what == "received") c.received = n;
            else if (what == "queued") c.queued = n;
            else if (what == "verified") c.verified = n;
            else if (what.rfind("rejected:", 0) == 0) c.rejected[what.substr(9)] = n;
        });
        if (rc == SQLITE_DONE) rc = query(queueState_.bind(game), [&](sqlite3_stmt* s) {
            (columnText(s, 0) == "held" ? c.held : c.pending) = sqlite3_column_int64(s, 1);
        });
        if (rc != SQLITE_DONE) return Outcome<ReplayCounts>::failed(cause());
        return Outcome<ReplayCounts>::done(std::move(c));
    }

  private:
    // Under the lock, inside the verdict's transaction: the level's best stars of the period, and
    // the device's total when they rose (its place among equal totals: now).
    bool credit(const std::string& game, const std::string& period, const std::string& device, const ReplayVerdict& v,
                const std::string& id, int64_t nowMs) {
        std::optional<int64_t> best;
        if (query(levelBest_.bind(game, period, device, v.scene),
                  [&](sqlite3_stmt* s) { best = sqlite3_column_int64(s, 0); }) != SQLITE_DONE)
            return false;
        // A result no better than the stored one leaves level, total and reached time untouched,
        // so replaying a level does not cost the device its place among equals.
        if (best && *best >= v.stars) return true;
        if (!run(setLevelBest_.bind(game, period, device, v.scene, int64_t(v.stars), nowMs, id))) return false;
        std::optional<verified::Key> old;
        if (query(total_.bind(game, period, device), [&](sqlite3_stmt* s) {
                old = verified::Key{-sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1), device};
            }) != SQLITE_DONE)
            return false;
        // Only the gain over the level's old best is added: a total of 10 with a level going from
        // 2 to 3 stars becomes 10 + 3 - 2 = 11.
        int64_t stars = (old ? old->stars : 0) + v.stars - best.value_or(0);
        // The device leaves the counters under its old stars and day before it enters under the
        // new ones. Skipping either half would shift the ranks and the size of the whole board.
        if (old && !count(game, period, *old, -1)) return false;
        return run(setTotal_.bind(game, period, device, -stars, nowMs)) && count(game, period, {stars, nowMs, device}, 1);
    }
    // Both tables move by the same delta, so for each star total the day counts add up to the
    // score count. before() depends on that.
    bool count(const std::string& game, const std::string& period, const verified::Key& k, int64_t delta) {
        return run(addCount_.bind(game, period, k.stars, delta)) &&
               run(addDay_.bind(game, period, k.stars, k.reachedMs / kDayMs, delta));
    }
    bool bump(const std::string& game, const std::string& what) { return run(bump_.bind(game, what)); }

    // Rows before a key: totals above it (fewer than a hundred counts), equal totals reached on
    // earlier days (a count per day), and an index range within its day.
    std::optional<int64_t> before(const std::string& game, const std::string& period, const verified::Key& k) {
        int64_t above = 0, days = 0, sameDay = 0;
        // Makes a row handler that stores the first column in the given variable. It keeps a
        // reference, so the variable must outlive the query.
        auto one = [](int64_t& v) { return [&v](sqlite3_stmt* s) { v = sqlite3_column_int64(s, 0); }; };
        // The three parts do not overlap. For 30 stars reached at 90000000 ms, day 1, they are
        // totals over 30, totals of 30 from day 0, and totals of 30 from 86400000 ms up to the
        // key. The key's own row is not counted, so the first row gets 0.
        if (query(above_.bind(game, period, k.stars), one(above)) != SQLITE_DONE ||
            query(daysBefore_.bind(game, period, k.stars, k.reachedMs / kDayMs), one(days)) != SQLITE_DONE ||
            query(sameDay_.bind(game, period, -k.stars, k.reachedMs / kDayMs * kDayMs, k.reachedMs, k.device),
                  one(sameDay)) != SQLITE_DONE)
            return std::nullopt;
        return above + days + sameDay;
    }
    // Sums the counts per star total instead of counting every device. An empty board gives 0; an
    // empty optional means that the query failed.
    std::optional<int64_t> boardTotal(const std::string& game, const std::string& period) {
        int64_t n = 0;
        if (query(boardTotal_.bind(game, period), [&](sqlite3_stmt* s) { n = sqlite3_column_int64(s, 0); }) !=
            SQLITE_DONE)
            return std::nullopt;
        return n;
    }
    // Depends on the column order of the shared SELECT in prepareReplays: device, name, stars,
    // reached time. The 0 is the rank, which finishPage fills in.
    bool rows(sqlite3_stmt* s, std::vector<RankedRow>& out) {
        return query(s, [&](sqlite3_stmt* r) {
                   out.push_back({columnText(r, 0), columnText(r, 1), sqlite3_column_int64(r, 2), 0,
                                  sqlite3_column_int64(r, 3)});
               }) == SQLITE_DONE;
    }
    // Ranks from the first row's, the next cursor when more rows follow than the page holds, the total.
    Outcome<BoardPage> finishPage(const std::string& game, const std::string& period, BoardPage& page, int limit) {
        bool more = int(page.rows.size()) > limit;
        if (more) page.rows.resize(size_t(limit));
        if (!page.rows.empty()) {
            auto& first = page.rows.front();
            // Only the first row's place is looked up. The rest follow by adding 1 because the
            // rows are neighbours in board order; a caller must not pass rows with gaps.
            auto n = before(game, period, {first.stars, first.reachedMs, first.device});
            if (!n) return Outcome<BoardPage>::failed(cause());
            for (size_t i = 0; i < page.rows.size(); ++i)
                page.rows[i].rank = *n + 1 + int64_t(i);
            if (more) {
                auto& last = page.rows.back();
                // Made from the last row kept, not from the extra one cut off above: the next page
                // starts strictly after the cursor, so the extra row becomes its first.
                page.next = verified::cursor({last.stars, last.reachedMs, last.device});
            }
        }
        auto total = boardTotal(game, period);
        if (!total) return Outcome<BoardPage>::failed(cause());
        page.total = *total;
        return Outcome<BoardPage>::done(std::move(page));
    }

    // Steps a statement to its end, calling row for each row; the statement is reset (no read left
    // open). SQLITE_DONE when it went through.
    template <class F>
    int query(sqlite3_stmt* s, F&& row) {
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW)
            row(s);
        // Resetting after a failed step keeps the connection's error, so callers can still ask
        // cause() afterwards.
        sqlite3_reset(s);
        return rc;
    }
    // For statements that return no rows; a row would count as failure. The change count stays
    // readable until the next write.
    bool run(sqlite3_stmt* s) {
        int rc = sqlite3_step(s);
        sqlite3_reset(s);
        return rc == SQLITE_DONE;
    }
    // body() inside BEGIN IMMEDIATE ... COMMIT; the cause when it failed (then rolled back).
    template <class F>
    std::optional<std::string> transaction(F&& body) {
        // SQLite has no nested BEGIN, so body must not open a transaction itself. If BEGIN fails
        // nothing is open, and there is nothing to roll back.
        if (!exec("BEGIN IMMEDIATE")) return cause();
        // A false from body and a failed COMMIT end the same way. A COMMIT can fail as busy and
        // leave the transaction open, which would make the next BEGIN fail without the ROLLBACK.
        if (!body() || !exec("COMMIT")) {
            std::string why = cause();
            exec("ROLLBACK");
            return why;
        }
        return std::nullopt;
    }
    static std::string columnBytes(sqlite3_stmt* s, int i) {
        // The pointer is fetched before the size, the order SQLite advises. An empty blob comes
        // back as null and becomes an empty string.
        auto* p = static_cast<const char*>(sqlite3_column_blob(s, i));
        return p ? std::string(p, size_t(sqlite3_column_bytes(s, i))) : std::string();
    }
    static int64_t wallMs() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    // Microseconds, rising: the order of arrival.
    int64_t nextSeq() {
        int64_t seq = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
        // Keeps the order strict when the clock stands still or goes back: readings of 1000, 1000
        // and 900 give 1000, 1001 and 1002. lastSeq_ is shared by all callers, so this needs the
        // lock.
        seq = std::max(seq, lastSeq_ + 1);
        lastSeq_ = seq;
        return seq;
    }
    // Turns 64 random bits into the text stored with a lease. The generator has state and is used
    // under m_.
    std::string token() {
        uint64_t t = rng_();
        return quiver::toHex(&t, sizeof t);
    }
    static constexpr int64_t kDayMs = 86400000;
    // Under the lock: the best rows and the device's own row.
    Outcome<Board> read(const BoardId& board, const std::string& device, int rows) {
        std::string b = boardKey(board);
        Board out;
        // Zero rows means that only the device's own entry is wanted. Negative values must not
        // reach the query either, since SQLite takes a negative LIMIT as no limit.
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
            // No row and no error: the device has no score here, so the board goes back with mine
            // left at its default.
            if (rc == SQLITE_DONE) return Outcome<Board>::done(std::move(out));
            return Outcome<Board>::failed(cause());
        }
        out.mine = {device, columnText(s, 2), sqlite3_column_int64(s, 0), 0};
        // Fetched before the reset, after which the statement's columns can no longer be read.
        int64_t seq = sqlite3_column_int64(s, 1);
        sqlite3_reset(s); // no read left open between requests
        sqlite3_stmt* q = better_.bind(b, out.mine.score, seq);
        rc = sqlite3_step(q);
        // Rank is one more than the number of better rows: with none ahead it is 1.
        if (rc == SQLITE_ROW) out.mine.rank = int(sqlite3_column_int64(q, 0)) + 1;
        sqlite3_reset(q);
        if (rc != SQLITE_ROW) return Outcome<Board>::failed(cause());
        return Outcome<Board>::done(std::move(out));
    }
    // "sqlite: database or disk is full (No space left on device)"
    std::string cause() {
        std::string why = std::string("sqlite: ") + sqlite3_errmsg(db_);
        // The extended code tells which file operation failed, which the general message leaves
        // out. For other errors the system's own text is added when there is an error number.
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
    // Guards the connection, the statements, rng_ and lastSeq_. The buckets have a mutex of their
    // own, and it is released before this one is taken.
    std::mutex m_;
    sqlite3* db_ = nullptr;
    Stmt upsert_, nameIfNew_, setName_, top_, mine_, better_, count_, ping_;
    Stmt putReplay_, nextQueued_, lease_, replayState_, decide_, requeue_, status_, counts_, queueState_;
    Stmt levelBest_, setLevelBest_, total_, setTotal_, addCount_, addDay_, bump_, levelsOf_;
    Stmt above_, daysBefore_, sameDay_, boardTotal_, pageAfter_, pageFrom_, pageBefore_;
    // Lists the statements that prepareReplays makes so that the destructor can release them. One
    // added there but not here would still be open when sqlite3_close runs.
    std::vector<Stmt*> replayStmts() {
        return {&putReplay_, &nextQueued_, &lease_,     &replayState_, &decide_,  &requeue_,    &status_,
                &counts_,    &queueState_, &levelBest_, &setLevelBest_, &total_,  &setTotal_,  &addCount_,
                &addDay_,    &bump_,       &levelsOf_,  &above_,       &daysBefore_, &sameDay_, &boardTotal_,
                &pageAfter_, &pageFrom_,   &pageBefore_};
    }
    void prepareReplays(std::string& error) {
        // The lease columns keep their defaults, so lease_until is 0 and the replay can be taken
        // at once.
        putReplay_ = Stmt(db_,
                          "INSERT OR IGNORE INTO replays(game, id, device, body, state, seq, received_ms)"
                          " VALUES(?1, ?2, ?3, ?4, 'queued', ?5, ?6)",
                          error);
        // Never-leased rows have lease_until 0 and come before those whose lease ran out; within
        // each lease time, arrival order decides. The literal 'queued' lets SQLite use the partial
        // index replays_queue.
        nextQueued_ = Stmt(db_,
                           "SELECT id, device, body, deliveries FROM replays WHERE game = ?1 AND state = 'queued'"
                           " AND lease_until <= ?2 ORDER BY lease_until, seq LIMIT 1",
                           error);
        lease_ = Stmt(db_,
                      "UPDATE replays SET lease_until = ?3, lease_owner = ?4, ticket = ?5, deliveries = deliveries + 1"
                      " WHERE game = ?1 AND id = ?2",
                      error);
        replayState_ = Stmt(db_, "SELECT state, device FROM replays WHERE game = ?1 AND id = ?2", error);
        decide_ = Stmt(db_,
                       "UPDATE replays SET state = ?3, stars = ?4, reason = ?5, scene = ?6, build = ?7,"
                       " decided_ms = ?8, lease_until = 0, lease_owner = '' WHERE game = ?1 AND id = ?2",
                       error);
        // Touches held rows only, so a decided replay cannot return to the queue. The deliveries
        // count goes on from where it was.
        requeue_ = Stmt(db_,
                        "UPDATE replays SET state = 'queued', lease_until = 0, lease_owner = '', seq = ?3"
                        " WHERE game = ?1 AND build = ?2 AND state = 'held'",
                        error);
        status_ = Stmt(db_, "SELECT state, stars, reason, scene, build FROM replays WHERE game = ?1 AND id = ?2", error);
        counts_ = Stmt(db_, "SELECT what, n FROM replay_counts WHERE game = ?1", error);
        queueState_ = Stmt(db_,
                           "SELECT 'queued', COUNT(*) FROM replays WHERE game = ?1 AND state = 'queued'"
                           " UNION ALL SELECT 'held', COUNT(*) FROM replays WHERE game = ?1 AND state = 'held'",
                           error);
        levelBest_ = Stmt(db_,
                          "SELECT stars FROM level_best WHERE game = ?1 AND period = ?2 AND device = ?3 AND scene = ?4",
                          error);
        // Overwrites without comparing; credit has already made sure that the new stars are
        // higher.
        setLevelBest_ = Stmt(db_,
                             "INSERT INTO level_best(game, period, device, scene, stars, verified_ms, replay)"
                             " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(game, period, device, scene) DO UPDATE"
                             " SET stars = excluded.stars, verified_ms = excluded.verified_ms, replay = excluded.replay",
                             error);
        total_ = Stmt(db_, "SELECT nstars, reached_ms FROM totals WHERE game = ?1 AND period = ?2 AND device = ?3",
                      error);
        setTotal_ = Stmt(db_,
                         "INSERT INTO totals(game, period, device, nstars, reached_ms) VALUES(?1, ?2, ?3, ?4, ?5)"
                         " ON CONFLICT(game, period, device) DO UPDATE SET nstars = excluded.nstars,"
                         " reached_ms = excluded.reached_ms",
                         error);
        // A delta of -1 goes through the same upsert, as the row was made when the device was
        // counted in. A count may drop to 0 and stay, which adds nothing to the sums.
        addCount_ = Stmt(db_,
                         "INSERT INTO score_counts(game, period, stars, n) VALUES(?1, ?2, ?3, ?4)"
                         " ON CONFLICT(game, period, stars) DO UPDATE SET n = n + excluded.n",
                         error);
        addDay_ = Stmt(db_,
                       "INSERT INTO day_counts(game, period, stars, day, n) VALUES(?1, ?2, ?3, ?4, ?5)"
                       " ON CONFLICT(game, period, stars, day) DO UPDATE SET n = n + excluded.n",
                       error);
        bump_ = Stmt(db_,
                     "INSERT INTO replay_counts(game, what, n) VALUES(?1, ?2, 1)"
                     " ON CONFLICT(game, what) DO UPDATE SET n = n + 1",
                     error);
        levelsOf_ = Stmt(db_,
                         "SELECT scene, stars, verified_ms FROM level_best WHERE game = ?1 AND period = 'all'"
                         " AND device = ?2 ORDER BY scene",
                         error);
        above_ = Stmt(db_, "SELECT COALESCE(SUM(n), 0) FROM score_counts WHERE game = ?1 AND period = ?2 AND stars > ?3",
                      error);
        daysBefore_ = Stmt(db_,
                           "SELECT COALESCE(SUM(n), 0) FROM day_counts WHERE game = ?1 AND period = ?2 AND stars = ?3"
                           " AND day < ?4",
                           error);
        // The row comparison goes by time and then by device, which breaks ties within one
        // millisecond. Together with the lower bound it is a single range in totals_rank.
        sameDay_ = Stmt(db_,
                        "SELECT COUNT(*) FROM totals WHERE game = ?1 AND period = ?2 AND nstars = ?3"
                        " AND reached_ms >= ?4 AND (reached_ms, device) < (?5, ?6)",
                        error);
        boardTotal_ = Stmt(db_, "SELECT COALESCE(SUM(n), 0) FROM score_counts WHERE game = ?1 AND period = ?2", error);
        // With negated stars all three sort columns ascend, so one row comparison expresses "after
        // this key" and can follow totals_rank. The three queries below differ only in comparison
        // and direction.
        const char* page = "SELECT t.device, COALESCE(n.name, ''), -t.nstars, t.reached_ms FROM totals t"
                           " LEFT JOIN names n ON n.game = t.game AND n.device = t.device"
                           " WHERE t.game = ?1 AND t.period = ?2 AND (t.nstars, t.reached_ms, t.device) ";
        pageAfter_ = Stmt(db_, (std::string(page) + "> (?3, ?4, ?5) ORDER BY t.nstars, t.reached_ms, t.device LIMIT ?6").c_str(), error);
        // Takes >= where pageAfter_ takes >, so the device's own row comes first.
        pageFrom_ = Stmt(db_, (std::string(page) + ">= (?3, ?4, ?5) ORDER BY t.nstars, t.reached_ms, t.device LIMIT ?6").c_str(), error);
        pageBefore_ = Stmt(db_,
                           (std::string(page) +
                            "< (?3, ?4, ?5) ORDER BY t.nstars DESC, t.reached_ms DESC, t.device DESC LIMIT ?6")
                               .c_str(),
                           error);
    }
    // Waited on with m_, and only a hint: the waiting worker looks into the table again after each
    // wake.
    std::condition_variable queueWake_;
    std::mt19937_64 rng_{std::random_device{}()};
    int64_t lastSeq_ = 0;
};

} // namespace

// Returns null with error set on failure; the half-opened store is destroyed on the way out, which
// closes its connection.
std::unique_ptr<Store> openSqlite(const std::string& path, const Limits& limits, std::string& error) {
    auto s = std::make_unique<SqliteStore>(limits);
    if (!s->open(path, error)) return nullptr;
    return s;
}

} // namespace scores

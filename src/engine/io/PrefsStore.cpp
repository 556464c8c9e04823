#include "engine/io/PrefsStore.h"

#include "engine/Log.h"
#include "engine/PerEngine.h"
#include "engine/Platform.h"

#include <sqlite3.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <variant>
#include <vector>

namespace fs = std::filesystem;

namespace eng {
namespace {

constexpr const char* kFileName = "prefs.sqlite3";
constexpr const char* kCreateTable = "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, kind TEXT "
                                     "CHECK(kind IN ('int','string')), value)";
// Extra files SQLite may keep beside the database; they move with it so a fresh store never replays
// the journal of a damaged one.
constexpr const char* kSideSuffixes[] = {"-journal", "-wal", "-shm"};

// monostate: a row that exists but holds neither a readable int nor a string (edited by hand).
using Value = std::variant<std::monostate, int, std::string>;

// Damaged: the file is not a store (set aside). Unusable: a store that cannot be used now (locked,
// unreadable, cannot be created): kept in memory, the file left as it is.
enum class OpenResult { Ok, ReadOnly, Damaged, Unusable };

bool isDamage(int rc) {
    int primary = rc & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT;
}

bool isLocked(int rc) {
    int primary = rc & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Resets a statement (ending its implicit transaction) and clears its bindings on scope exit. The
// scope must end before the statement can be finalised.
struct StmtUse {
    sqlite3_stmt* stmt;
    explicit StmtUse(sqlite3_stmt* s) : stmt(s) {}
    ~StmtUse() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
    StmtUse(const StmtUse&) = delete;
    StmtUse& operator=(const StmtUse&) = delete;
};

int bindText(sqlite3_stmt* stmt, int index, std::string_view text) {
    // A null data pointer would bind SQL NULL; an empty text must stay an empty text.
    const char* data = text.data() ? text.data() : "";
    return sqlite3_bind_text64(stmt, index, data, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

bool iequals(const unsigned char* a, std::string_view b) {
    if (!a) return b.empty();
    std::string_view s(reinterpret_cast<const char*>(a));
    if (s.size() != b.size()) return false;
    for (size_t i = 0; i < s.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The value of a row from its kind and value columns.
Value rowValue(sqlite3_stmt* stmt, int kindCol, int valueCol) {
    const unsigned char* kind = sqlite3_column_text(stmt, kindCol);
    int type = sqlite3_column_type(stmt, valueCol);
    if (iequals(kind, "int") && type == SQLITE_INTEGER) {
        sqlite3_int64 v = sqlite3_column_int64(stmt, valueCol);
        if (v >= INT32_MIN && v <= INT32_MAX) return static_cast<int>(v);
        return std::monostate{};
    }
    if (iequals(kind, "string") && type == SQLITE_TEXT) {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, valueCol));
        return std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(stmt, valueCol)));
    }
    return std::monostate{};
}

} // namespace

struct PrefsStore::Impl {
    enum class Mode { Closed, Disk, Memory };

    mutable std::recursive_mutex mutex;
    Mode mode = Mode::Closed;
    bool autoOpen = false;     // global(): open in platform::dataDir() on first use
    bool warnedClosed = false; // the "not open" warning has been given since the last close
    int busyTimeoutMs = PrefsStore::kDefaultBusyTimeoutMs;
    std::string path;
    sqlite3* db = nullptr;
    sqlite3_stmt* upsertStmt = nullptr;
    sqlite3_stmt* deleteStmt = nullptr;
    sqlite3_stmt* deleteAllStmt = nullptr;
    // Every value of the store. Read from here; with a file in use, written to the file first.
    std::map<std::string, Value, std::less<>> memory;

    ~Impl() { closeDb(); }

    void closeDb() {
        for (sqlite3_stmt** s : {&upsertStmt, &deleteStmt, &deleteAllStmt}) {
            sqlite3_finalize(*s);
            *s = nullptr;
        }
        if (db) sqlite3_close_v2(db);
        db = nullptr;
    }

    std::string dbError() const { return db ? sqlite3_errmsg(db) : "out of memory"; }

    // Ends a failed tryOpen: the connection is closed and rc says whether the file is damaged.
    OpenResult fail(int rc, std::string& why, std::string reason = {}) {
        why = reason.empty() ? dbError() : std::move(reason);
        if (isLocked(rc)) why = "locked by another program: " + why;
        closeDb();
        return isDamage(rc) ? OpenResult::Damaged : OpenResult::Unusable;
    }

    // Reads every row into memory; an SQLite result code.
    int loadAll() {
        memory.clear();
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(db, "SELECT key, kind, value FROM prefs", -1, &stmt, nullptr);
        if (rc != SQLITE_OK) return rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            const char* key = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            memory.insert_or_assign(std::string(key ? key : "", static_cast<size_t>(sqlite3_column_bytes(stmt, 0))),
                                    rowValue(stmt, 1, 2));
        }
        sqlite3_finalize(stmt);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }

    // Opens and checks the file at path and reads its values; on Ok db stays open. A locked file is
    // waited for up to the busy timeout.
    OpenResult tryOpen(std::string& why) {
        closeDb();
        memory.clear();
        int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) return fail(rc, why);
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, busyTimeoutMs);

        // Integrity check: also what first reads the file, so "not a database" shows here.
        {
            sqlite3_stmt* stmt = nullptr;
            rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr);
            if (rc == SQLITE_OK) {
                rc = sqlite3_step(stmt);
                if (rc == SQLITE_ROW) {
                    if (!iequals(sqlite3_column_text(stmt, 0), "ok")) {
                        const unsigned char* msg = sqlite3_column_text(stmt, 0);
                        std::string reason = std::string("integrity check failed: ") +
                                             (msg ? reinterpret_cast<const char*>(msg) : "?");
                        sqlite3_finalize(stmt);
                        return fail(SQLITE_CORRUPT, why, reason);
                    }
                    rc = SQLITE_OK;
                }
            }
            if (rc != SQLITE_OK && rc != SQLITE_DONE) {
                std::string reason = dbError();
                sqlite3_finalize(stmt);
                return fail(rc, why, reason);
            }
            sqlite3_finalize(stmt);
        }

        // Schema: either no table "prefs" yet, or exactly (key primary key, kind, value).
        bool hasTable = false;
        {
            sqlite3_stmt* stmt = nullptr;
            rc = sqlite3_prepare_v2(db, "PRAGMA table_info(prefs)", -1, &stmt, nullptr);
            if (rc != SQLITE_OK) return fail(rc, why);
            static constexpr std::string_view names[] = {"key", "kind", "value"};
            int count = 0;
            bool ok = true;
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
                if (count < 3) {
                    ok = ok && iequals(sqlite3_column_text(stmt, 1), names[count]);
                    ok = ok && (sqlite3_column_int(stmt, 5) == 1) == (count == 0); // pk column
                }
                ++count;
            }
            std::string reason = rc == SQLITE_DONE ? "" : dbError();
            sqlite3_finalize(stmt);
            if (rc != SQLITE_DONE) return fail(rc, why, reason);
            hasTable = count > 0;
            if (hasTable && (!ok || count != 3)) return fail(SQLITE_CORRUPT, why, "wrong schema of table prefs");
        }

        if (hasTable && (rc = loadAll()) != SQLITE_OK) return fail(rc, why);

        if (sqlite3_db_readonly(db, "main") == 1) {
            closeDb();
            return OpenResult::ReadOnly;
        }

        if (!hasTable && (rc = sqlite3_exec(db, kCreateTable, nullptr, nullptr, nullptr)) != SQLITE_OK)
            return fail(rc, why);

        const std::pair<sqlite3_stmt**, const char*> statements[] = {
            {&upsertStmt, "INSERT INTO prefs(key, kind, value) VALUES(?1, ?2, ?3) "
                          "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value"},
            {&deleteStmt, "DELETE FROM prefs WHERE key = ?1"},
            {&deleteAllStmt, "DELETE FROM prefs"},
        };
        for (auto [slot, sql] : statements)
            if ((rc = sqlite3_prepare_v2(db, sql, -1, slot, nullptr)) != SQLITE_OK) return fail(rc, why);
        return OpenResult::Ok;
    }

    // Renames the file (and any journal beside it) to <file>.damaged-<n>; false when it cannot.
    bool moveAside() {
        std::error_code ec;
        std::string aside;
        for (int n = 1;; ++n) {
            aside = path + ".damaged-" + std::to_string(n);
            bool taken = fs::exists(fs::symlink_status(aside, ec));
            for (const char* suffix : kSideSuffixes)
                taken = taken || fs::exists(fs::symlink_status(aside + suffix, ec));
            if (!taken) break;
        }
        fs::rename(path, aside, ec);
        if (ec) {
            log::warn("PrefsStore: cannot move " + path + " aside: " + ec.message());
            return false;
        }
        for (const char* suffix : kSideSuffixes) {
            std::string side = path + suffix;
            if (!fs::exists(fs::symlink_status(side, ec))) continue;
            fs::rename(side, aside + suffix, ec);
            if (ec) fs::remove_all(side, ec);
        }
        log::warn("PrefsStore: damaged store moved to " + aside);
        return true;
    }

    bool openAt(const std::string& dataDir) {
        closeDb();
        memory.clear();
        autoOpen = false;
        warnedClosed = false;
        std::error_code ec;
        if (!dataDir.empty()) fs::create_directories(dataDir, ec);
        path = (fs::path(dataDir.empty() ? "." : dataDir) / kFileName).string();

        std::string why;
        OpenResult result = tryOpen(why);
        if (result == OpenResult::Damaged) {
            log::warn("PrefsStore: " + path + " is damaged (" + why + ")");
            if (moveAside()) {
                result = tryOpen(why);
                if (result == OpenResult::Ok) log::warn("PrefsStore: created a fresh store at " + path);
            }
        }
        switch (result) {
        case OpenResult::Ok:
            mode = Mode::Disk;
            return true;
        case OpenResult::ReadOnly:
            log::warn("PrefsStore: " + path + " is read-only; preferences are kept in memory for this run");
            break;
        case OpenResult::Damaged:
        case OpenResult::Unusable:
            log::warn("PrefsStore: cannot use " + path + " (" + why +
                      "); preferences are kept in memory for this run and the file is left as it is");
            break;
        }
        closeDb();
        mode = Mode::Memory;
        return false;
    }

    // A database write failed after a good open: memory already holds every value, so the run goes
    // on there; said once, as later operations no longer touch the file.
    void fallBackToMemory(const char* what, const std::string& why) {
        log::warn(std::string("PrefsStore: ") + what + " failed (" + why +
                  "); preferences are kept in memory for this run");
        closeDb();
        mode = Mode::Memory;
    }

    // Prepares for an operation: returns true when the database is to be used, false for memory.
    bool useDb() {
        if (mode == Mode::Closed && autoOpen) openAt(platform::dataDir());
        if (mode == Mode::Closed && !warnedClosed) {
            warnedClosed = true;
            log::warn("PrefsStore: used while closed; values are kept in memory until it is opened");
        }
        return mode == Mode::Disk;
    }

    // Runs one bound write statement to its end; on failure, why holds SQLite's message.
    bool runWrite(sqlite3_stmt* stmt, const std::function<bool(sqlite3_stmt*)>& bind, std::string& why) {
        StmtUse use(stmt);
        if (bind(stmt) && sqlite3_step(stmt) == SQLITE_DONE) return true;
        why = dbError();
        return false;
    }

    const Value* read(std::string_view key) {
        useDb();
        auto it = memory.find(key);
        return it == memory.end() ? nullptr : &it->second;
    }

    void write(std::string_view key, const Value& value) {
        if (useDb()) {
            std::string why;
            bool ok = runWrite(
                upsertStmt,
                [&](sqlite3_stmt* stmt) {
                    bool bound = bindText(stmt, 1, key) == SQLITE_OK;
                    if (const int* i = std::get_if<int>(&value)) {
                        bound = bound && bindText(stmt, 2, "int") == SQLITE_OK;
                        return bound && sqlite3_bind_int64(stmt, 3, *i) == SQLITE_OK;
                    }
                    bound = bound && bindText(stmt, 2, "string") == SQLITE_OK;
                    return bound && bindText(stmt, 3, std::get<std::string>(value)) == SQLITE_OK;
                },
                why);
            if (!ok) fallBackToMemory("writing a preference", why);
        }
        memory.insert_or_assign(std::string(key), value);
    }

    void erase(std::optional<std::string_view> key) {
        if (useDb()) {
            std::string why;
            bool ok = runWrite(
                key ? deleteStmt : deleteAllStmt,
                [&](sqlite3_stmt* stmt) { return !key || bindText(stmt, 1, *key) == SQLITE_OK; }, why);
            if (!ok) fallBackToMemory("deleting preferences", why);
        }
        if (!key) {
            memory.clear();
        } else if (auto it = memory.find(*key); it != memory.end()) {
            memory.erase(it);
        }
    }
};

PrefsStore::PrefsStore() : impl_(std::make_unique<Impl>()) {}
PrefsStore::~PrefsStore() = default;

PrefsStore& PrefsStore::global() {
    // One per engine, closed with it; every write is already committed.
    struct EngineStore {
        PrefsStore store;
        EngineStore() { store.impl_->autoOpen = true; }
    };
    static PerEngine<EngineStore> instance;
    return instance->store;
}

void PrefsStore::keepInMemory() {
    std::lock_guard lock(impl_->mutex);
    impl_->closeDb();
    impl_->memory.clear();
    impl_->mode = Impl::Mode::Memory;
    impl_->autoOpen = false;
}

bool PrefsStore::open(const std::string& dataDir) {
    std::lock_guard lock(impl_->mutex);
    return impl_->openAt(dataDir);
}

void PrefsStore::close() {
    std::lock_guard lock(impl_->mutex);
    impl_->closeDb();
    impl_->memory.clear();
    impl_->mode = Impl::Mode::Closed;
    impl_->autoOpen = false;
    impl_->warnedClosed = false;
}

int PrefsStore::getInt(std::string_view key, int def) const {
    std::lock_guard lock(impl_->mutex);
    const Value* v = impl_->read(key);
    const int* i = v ? std::get_if<int>(v) : nullptr;
    return i ? *i : def;
}

void PrefsStore::setInt(std::string_view key, int value) {
    std::lock_guard lock(impl_->mutex);
    impl_->write(key, Value(value));
}

std::string PrefsStore::getString(std::string_view key, std::string def) const {
    std::lock_guard lock(impl_->mutex);
    const Value* v = impl_->read(key);
    const std::string* s = v ? std::get_if<std::string>(v) : nullptr;
    return s ? *s : def;
}

void PrefsStore::setString(std::string_view key, std::string_view value) {
    std::lock_guard lock(impl_->mutex);
    impl_->write(key, Value(std::string(value)));
}

bool PrefsStore::hasKey(std::string_view key) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->read(key) != nullptr;
}

void PrefsStore::deleteKey(std::string_view key) {
    std::lock_guard lock(impl_->mutex);
    impl_->erase(key);
}

void PrefsStore::deleteAll() {
    std::lock_guard lock(impl_->mutex);
    impl_->erase(std::nullopt);
}

void PrefsStore::setBusyTimeout(int ms) {
    std::lock_guard lock(impl_->mutex);
    impl_->busyTimeoutMs = ms;
    if (impl_->db) sqlite3_busy_timeout(impl_->db, ms);
}

bool PrefsStore::isOpen() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->mode == Impl::Mode::Disk;
}

bool PrefsStore::inMemory() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->mode != Impl::Mode::Disk;
}

std::string PrefsStore::filePath() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->path;
}

} // namespace eng

#include "engine/io/PrefsStore.h"

#include "engine/Log.h"
#include "engine/Platform.h"

#include <sqlite3.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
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

enum class OpenResult { Ok, ReadOnly, Damaged };

// Resets a statement (ending its implicit transaction) and clears its bindings on scope exit.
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

} // namespace

struct PrefsStore::Impl {
    enum class Mode { Closed, Disk, Memory };

    mutable std::recursive_mutex mutex;
    Mode mode = Mode::Closed;
    bool autoOpen = false;     // global(): open in platform::dataDir() on first use
    bool warnedClosed = false; // the "not open" warning has been given since the last close
    std::string path;
    sqlite3* db = nullptr;
    sqlite3_stmt* selectStmt = nullptr;
    sqlite3_stmt* upsertStmt = nullptr;
    sqlite3_stmt* deleteStmt = nullptr;
    sqlite3_stmt* deleteAllStmt = nullptr;
    std::map<std::string, Value, std::less<>> memory;

    ~Impl() { closeDb(); }

    void closeDb() {
        for (sqlite3_stmt** s : {&selectStmt, &upsertStmt, &deleteStmt, &deleteAllStmt}) {
            sqlite3_finalize(*s);
            *s = nullptr;
        }
        if (db) sqlite3_close_v2(db);
        db = nullptr;
    }

    std::string dbError() const { return db ? sqlite3_errmsg(db) : "out of memory"; }

    // Opens and checks the file at path; on Ok or ReadOnly db stays open.
    OpenResult tryOpen(std::string& why) {
        closeDb();
        int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) {
            why = dbError();
            closeDb();
            return OpenResult::Damaged;
        }
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, 2000);

        // Integrity check: also what first reads the file, so "not a database" shows here.
        {
            sqlite3_stmt* stmt = nullptr;
            rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr);
            if (rc == SQLITE_OK) {
                rc = sqlite3_step(stmt);
                if (rc == SQLITE_ROW) {
                    if (!iequals(sqlite3_column_text(stmt, 0), "ok")) {
                        const unsigned char* msg = sqlite3_column_text(stmt, 0);
                        why = std::string("integrity check failed: ") +
                              (msg ? reinterpret_cast<const char*>(msg) : "?");
                        sqlite3_finalize(stmt);
                        closeDb();
                        return OpenResult::Damaged;
                    }
                    rc = SQLITE_OK;
                }
            }
            if (rc != SQLITE_OK && rc != SQLITE_DONE) {
                why = dbError();
                sqlite3_finalize(stmt);
                closeDb();
                return OpenResult::Damaged;
            }
            sqlite3_finalize(stmt);
        }

        // Schema: either no table "prefs" yet, or exactly (key primary key, kind, value).
        bool hasTable = false;
        {
            sqlite3_stmt* stmt = nullptr;
            rc = sqlite3_prepare_v2(db, "PRAGMA table_info(prefs)", -1, &stmt, nullptr);
            if (rc != SQLITE_OK) {
                why = dbError();
                closeDb();
                return OpenResult::Damaged;
            }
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
            sqlite3_finalize(stmt);
            if (rc != SQLITE_DONE) {
                why = dbError();
                closeDb();
                return OpenResult::Damaged;
            }
            hasTable = count > 0;
            if (hasTable && (!ok || count != 3)) {
                why = "wrong schema of table prefs";
                closeDb();
                return OpenResult::Damaged;
            }
        }

        if (sqlite3_db_readonly(db, "main") == 1) {
            if (!hasTable) {
                why = "read-only file without a prefs table";
                closeDb();
                return OpenResult::Damaged;
            }
            return OpenResult::ReadOnly;
        }

        if (!hasTable && sqlite3_exec(db, kCreateTable, nullptr, nullptr, nullptr) != SQLITE_OK) {
            why = dbError();
            closeDb();
            return OpenResult::Damaged;
        }

        const std::pair<sqlite3_stmt**, const char*> statements[] = {
            {&selectStmt, "SELECT kind, value FROM prefs WHERE key = ?1"},
            {&upsertStmt, "INSERT INTO prefs(key, kind, value) VALUES(?1, ?2, ?3) "
                          "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value"},
            {&deleteStmt, "DELETE FROM prefs WHERE key = ?1"},
            {&deleteAllStmt, "DELETE FROM prefs"},
        };
        for (auto [slot, sql] : statements) {
            if (sqlite3_prepare_v2(db, sql, -1, slot, nullptr) != SQLITE_OK) {
                why = dbError();
                closeDb();
                return OpenResult::Damaged;
            }
        }
        return OpenResult::Ok;
    }

    // Reads every row of the open database into memory (best effort).
    void loadAllIntoMemory() {
        memory.clear();
        if (!db) return;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT key, kind, value FROM prefs", -1, &stmt, nullptr) != SQLITE_OK)
            return;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const char* key = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            std::string k(key ? key : "", static_cast<size_t>(sqlite3_column_bytes(stmt, 0)));
            if (iequals(sqlite3_column_text(stmt, 1), "int") &&
                sqlite3_column_type(stmt, 2) == SQLITE_INTEGER) {
                memory[k] = static_cast<int>(sqlite3_column_int64(stmt, 2));
            } else if (iequals(sqlite3_column_text(stmt, 1), "string") &&
                       sqlite3_column_type(stmt, 2) == SQLITE_TEXT) {
                const char* v = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2));
                memory[k] = std::string(v ? v : "", static_cast<size_t>(sqlite3_column_bytes(stmt, 2)));
            }
        }
        sqlite3_finalize(stmt);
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
            log::warn("PrefsStore: " + path + " cannot be opened or is damaged (" + why + ")");
            bool present = fs::exists(fs::symlink_status(path, ec));
            if (present && moveAside()) {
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
            loadAllIntoMemory();
            closeDb();
            mode = Mode::Memory;
            return false;
        case OpenResult::Damaged:
            log::warn("PrefsStore: cannot create a store at " + path + " (" + why +
                      "); preferences are kept in memory for this run");
            closeDb();
            mode = Mode::Memory;
            return false;
        }
        return false;
    }

    // A database operation failed while running: keep going in memory with what can still be read.
    void fallBackToMemory(const char* what) {
        log::warn(std::string("PrefsStore: ") + what + " failed (" + dbError() +
                  "); preferences are kept in memory for this run");
        sqlite3_stmt* stmts[] = {selectStmt, upsertStmt, deleteStmt, deleteAllStmt};
        for (sqlite3_stmt* s : stmts)
            if (s) sqlite3_reset(s);
        loadAllIntoMemory();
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

    // Looks a key up into out (empty when absent). False on a database error.
    bool dbRead(std::string_view key, std::optional<Value>& out) {
        out.reset();
        StmtUse use(selectStmt);
        if (bindText(selectStmt, 1, key) != SQLITE_OK) return false;
        int rc = sqlite3_step(selectStmt);
        if (rc == SQLITE_DONE) return true;
        if (rc != SQLITE_ROW) return false;
        const unsigned char* kind = sqlite3_column_text(selectStmt, 0);
        int type = sqlite3_column_type(selectStmt, 1);
        if (iequals(kind, "int") && type == SQLITE_INTEGER) {
            sqlite3_int64 v = sqlite3_column_int64(selectStmt, 1);
            if (v >= INT32_MIN && v <= INT32_MAX)
                out = static_cast<int>(v);
            else
                out = std::monostate{};
        } else if (iequals(kind, "string") && type == SQLITE_TEXT) {
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(selectStmt, 1));
            out = std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(selectStmt, 1)));
        } else {
            out = std::monostate{}; // a row that neither getter can read
        }
        return true;
    }

    std::optional<Value> read(std::string_view key) {
        if (useDb()) {
            std::optional<Value> out;
            if (dbRead(key, out)) return out;
            fallBackToMemory("reading a preference");
        }
        auto it = memory.find(key);
        if (it == memory.end()) return std::nullopt;
        return it->second;
    }

    void write(std::string_view key, const Value& value) {
        if (useDb()) {
            StmtUse use(upsertStmt);
            bool ok = bindText(upsertStmt, 1, key) == SQLITE_OK;
            if (const int* i = std::get_if<int>(&value)) {
                ok = ok && bindText(upsertStmt, 2, "int") == SQLITE_OK;
                ok = ok && sqlite3_bind_int64(upsertStmt, 3, *i) == SQLITE_OK;
            } else {
                ok = ok && bindText(upsertStmt, 2, "string") == SQLITE_OK;
                ok = ok && bindText(upsertStmt, 3, std::get<std::string>(value)) == SQLITE_OK;
            }
            if (ok && sqlite3_step(upsertStmt) == SQLITE_DONE) return;
            fallBackToMemory("writing a preference");
        }
        memory.insert_or_assign(std::string(key), value);
    }

    void erase(std::optional<std::string_view> key) {
        if (useDb()) {
            sqlite3_stmt* stmt = key ? deleteStmt : deleteAllStmt;
            StmtUse use(stmt);
            bool ok = !key || bindText(stmt, 1, *key) == SQLITE_OK;
            if (ok && sqlite3_step(stmt) == SQLITE_DONE) return;
            fallBackToMemory("deleting preferences");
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
    // Never destroyed, so it stays usable from other static destructors; every write is already
    // committed, so nothing is lost by not closing it at exit.
    static PrefsStore* instance = [] {
        auto* store = new PrefsStore();
        store->impl_->autoOpen = true;
        return store;
    }();
    return *instance;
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
    auto v = impl_->read(key);
    if (!v) return def;
    const int* i = std::get_if<int>(&*v);
    return i ? *i : def;
}

void PrefsStore::setInt(std::string_view key, int value) {
    std::lock_guard lock(impl_->mutex);
    impl_->write(key, Value(value));
}

std::string PrefsStore::getString(std::string_view key, std::string def) const {
    std::lock_guard lock(impl_->mutex);
    auto v = impl_->read(key);
    if (!v) return def;
    std::string* s = std::get_if<std::string>(&*v);
    return s ? std::move(*s) : def;
}

void PrefsStore::setString(std::string_view key, std::string_view value) {
    std::lock_guard lock(impl_->mutex);
    impl_->write(key, Value(std::string(value)));
}

bool PrefsStore::hasKey(std::string_view key) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->read(key).has_value();
}

void PrefsStore::deleteKey(std::string_view key) {
    std::lock_guard lock(impl_->mutex);
    impl_->erase(key);
}

void PrefsStore::deleteAll() {
    std::lock_guard lock(impl_->mutex);
    impl_->erase(std::nullopt);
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

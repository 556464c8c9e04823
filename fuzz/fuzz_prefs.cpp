// Stored values of the preference store: rows of any SQLite type and kind written behind its back,
// then read, overwritten and deleted through the store.
#include "FuzzCommon.h"

#include "engine/io/PrefsStore.h"

#include <cstring>
#include <sqlite3.h>

namespace {
// Splits the input into rows: key, kind, type tag, value.
struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t byte() { return n ? (--n, *p++) : 0; }
    std::string text() {
        size_t len = std::min<size_t>(byte() % 24, n);
        std::string s(reinterpret_cast<const char*>(p), len);
        p += len, n -= len;
        return s;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = fuzz::scratchAssets() + "/prefs";
    // A fresh folder only when the store set a damaged file aside; otherwise just a fresh file.
    static bool made = false;
    std::error_code ec;
    if (!made || std::filesystem::exists(dir + "/prefs.sqlite3.damaged-1", ec)) {
        std::filesystem::remove_all(dir, ec);
        std::filesystem::create_directories(dir);
        made = true;
    }
    std::filesystem::remove(dir + "/prefs.sqlite3", ec);
    std::string file = dir + "/prefs.sqlite3";
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return 0;
    }
    // No kind check, so that any stored value can reach the store, as from an older or edited file.
    sqlite3_exec(db,
                 "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;"
                 "CREATE TABLE prefs(key TEXT PRIMARY KEY, kind TEXT, value)",
                 nullptr, nullptr, nullptr);
    Reader r{data, size};
    std::vector<std::string> keys;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO prefs(key, kind, value) VALUES(?, ?, ?)", -1, &st, nullptr);
    for (int row = 0; row < 16 && r.n; ++row) {
        std::string key = r.text(), kind;
        switch (r.byte() % 4) {
        case 0: kind = "int"; break;
        case 1: kind = "string"; break;
        case 2: kind = r.text(); break;
        default: break;
        }
        keys.push_back(key);
        sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        if (kind.empty() && row % 2) sqlite3_bind_null(st, 2);
        else sqlite3_bind_text(st, 2, kind.data(), static_cast<int>(kind.size()), SQLITE_TRANSIENT);
        std::string v = r.text();
        int64_t iv = 0;
        memcpy(&iv, v.data(), std::min(v.size(), sizeof iv));
        switch (r.byte() % 5) {
        case 0: sqlite3_bind_int64(st, 3, iv); break;
        case 1: {
            double d = 0;
            memcpy(&d, &iv, sizeof d);
            sqlite3_bind_double(st, 3, d);
            break;
        }
        case 2: sqlite3_bind_text(st, 3, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT); break;
        case 3: sqlite3_bind_blob(st, 3, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT); break;
        default: sqlite3_bind_null(st, 3); break;
        }
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);

    eng::PrefsStore store;
    store.open(dir);
    for (const auto& k : keys) {
        (void)store.hasKey(k);
        (void)store.getInt(k, 7);
        (void)store.getString(k, "d");
    }
    // One write over a stored row: the store must take it whatever the row held.
    if (!keys.empty()) store.setString(keys[0], "x");
    store.close();
    return 0;
}

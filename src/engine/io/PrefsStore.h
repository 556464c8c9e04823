#pragma once
// Preference store: typed key/value pairs in <dataDir>/prefs.sqlite3 (SQLite 3).
//
// Table prefs(key TEXT PRIMARY KEY, kind TEXT CHECK(kind IN ('int','string')), value). Every write is
// committed at once; values are read at open and served from memory. Nothing here throws or crashes:
// - a file that is not a store (not a database, corrupt, wrong schema) is logged (eng::log::warn),
//   renamed to prefs.sqlite3.damaged-<n> and replaced by a fresh one;
// - a store locked by another program is waited for (busy timeout); one still locked after that, or
//   unreadable, read-only or impossible to create, is used in memory for the run, the file left alone;
// - a write that fails after a good open goes on in memory with every value kept, said once.

#include <memory>
#include <string>
#include <string_view>

namespace eng {

class PrefsStore {
  public:
    PrefsStore();
    ~PrefsStore();
    PrefsStore(const PrefsStore&) = delete;
    PrefsStore& operator=(const PrefsStore&) = delete;

    // The running engine's store. Until open() or close() is called on it, its first use opens it in
    // eng::platform::dataDir().
    static PrefsStore& global();

    // Opens (or creates) <dataDir>/prefs.sqlite3, closing any store open before. Returns true when a
    // database file is in use, false when values are kept in memory only.
    bool open(const std::string& dataDir);
    void close(); // later calls keep values in memory (with a warning) until the next open
    // Keeps values in memory, without a file and without a warning, until the next open.
    void keepInMemory();

    // A missing key, or one holding the other kind (string vs int), gives the default.
    int getInt(std::string_view key, int def = 0) const;
    void setInt(std::string_view key, int value);
    std::string getString(std::string_view key, std::string def = "") const;
    void setString(std::string_view key, std::string_view value);
    bool hasKey(std::string_view key) const;
    void deleteKey(std::string_view key);
    void deleteAll();

    // How long an operation waits for a lock held by another program (applies to later opens too).
    static constexpr int kDefaultBusyTimeoutMs = 2000;
    void setBusyTimeout(int ms);

    bool isOpen() const;          // a database file is in use
    bool inMemory() const;        // values live in memory only (open failed, or closed)
    std::string filePath() const; // path of the database file ("" before open)

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace eng

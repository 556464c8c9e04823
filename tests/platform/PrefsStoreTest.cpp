/*
 * Checks eng::PrefsStore, which keeps int and string values in an SQLite file named prefs.sqlite3
 * inside the folder given to open. Results are read back through the store, a second SQLite
 * connection, the bytes on disk and the warnings the fixture collects. The failure tests fork a
 * child: LockHolder's keeps the file locked, and runAsOrdinaryUser's drops root rights so that
 * file modes take effect. Together they pin down that a damaged file is renamed and replaced,
 * while a locked or inaccessible one is left alone and the store goes on in memory.
 */
#include "engine/io/PrefsStore.h"
#include "engine/Engine.h"
#include "engine/Log.h"

#include "TestDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Gives each test its own folder and records the warnings logged while it runs, which is how tests
// tell a quiet success from a fallback. Only Warn lines are kept, so a check such as
// warnings.size() == 1 ignores info and error lines.
class PrefsStoreTest : public testing::Test {
  protected:
    void SetUp() override {
        eng::log::setStdout(false);
        sinkId = eng::log::addSink([this](eng::log::Level level, std::string_view line) {
            if (level == eng::log::Level::Warn) warnings.emplace_back(line);
        });
    }
    void TearDown() override {
        eng::log::removeSink(sinkId);
        eng::log::setStdout(true);
    }
    std::string dbPath() const { return (dir / "prefs.sqlite3").string(); }

    TestDir dir;
    int sinkId = 0;
    std::vector<std::string> warnings;
};

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Opens the same file through a second, independent connection.
struct RawDb {
    sqlite3* db = nullptr;
    explicit RawDb(const std::string& path) {
        // Without the create flag a missing file is an error and not a new empty database, so a
        // test cannot end up looking at a file it made itself.
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~RawDb() { sqlite3_close_v2(db); }
    int exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
    // The rows of a query as "col|col" texts.
    std::vector<std::string> rows(const char* sql, const std::string& bind = {}, bool hasBind = false) {
        std::vector<std::string> out;
        sqlite3_stmt* stmt = nullptr;
        // A failed prepare comes back as a row of its own, so a comparison fails visibly and
        // cannot be taken for an empty result.
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) return {"<prepare failed>"};
        // hasBind is separate from bind because an empty string is a legal value to bind. The
        // length is passed, and SQLITE_TRANSIENT makes SQLite keep its own copy.
        if (hasBind) sqlite3_bind_text(stmt, 1, bind.data(), static_cast<int>(bind.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                if (i) row += '|';
                // Numbers are converted to text by this call, so a row of the prefs table reads
                // coins|int|40. The byte count is asked for afterwards, since it refers to the
                // converted text.
                const unsigned char* t = sqlite3_column_text(stmt, i);
                row +=
                    t ? std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(stmt, i)) : "NULL";
            }
            out.push_back(row);
        }
        sqlite3_finalize(stmt);
        return out;
    }
};

TEST_F(PrefsStoreTest, RoundTripAcrossCloseAndReopen) {
    {
        eng::PrefsStore store;
        ASSERT_TRUE(store.open(dir.str()));
        EXPECT_TRUE(store.isOpen());
        store.setInt("Level", 12);
        store.setInt("Min", INT_MIN);
        store.setInt("Max", INT_MAX);
        store.setString("USER_NAME", "Robin");
        store.setString("Empty", "");
        store.setString("Unicode", "Flèche → ✓");
        store.setInt("Level", 13); // overwrite
        store.close();
        EXPECT_FALSE(store.isOpen());
    }
    eng::PrefsStore again;
    ASSERT_TRUE(again.open(dir.str()));
    EXPECT_EQ(again.getInt("Level"), 13);
    EXPECT_EQ(again.getInt("Min"), INT_MIN);
    EXPECT_EQ(again.getInt("Max"), INT_MAX);
    EXPECT_EQ(again.getString("USER_NAME", "Guest"), "Robin");
    EXPECT_TRUE(again.hasKey("Empty"));
    EXPECT_EQ(again.getString("Empty", "def"), "");
    EXPECT_EQ(again.getString("Unicode"), "Flèche → ✓");
    EXPECT_FALSE(again.hasKey("Nothing"));
    EXPECT_EQ(again.getInt("Nothing", 7), 7);
    EXPECT_EQ(again.getString("Nothing", "Guest"), "Guest");
    EXPECT_TRUE(warnings.empty()) << warnings.front();
}

TEST_F(PrefsStoreTest, EveryWriteIsCommittedAtOnce) {
    eng::PrefsStore store;
    ASSERT_TRUE(store.open(dir.str()));
    store.setInt("coins", 40);
    store.setString("name", "Ann");
    (void)store.getInt("coins"); // a read must not leave a read transaction open either

    RawDb other(dbPath());
    // A second connection sees committed data only, so finding both rows while the store is still
    // open shows that no write is pending.
    EXPECT_EQ(other.rows("SELECT key, kind, value FROM prefs ORDER BY key"),
              (std::vector<std::string>{"coins|int|40", "name|string|Ann"}));
    // Nothing holds a lock: another connection can take the write lock straight away.
    sqlite3_busy_timeout(other.db, 0);
    // BEGIN IMMEDIATE takes the write lock without writing. With no busy wait, a write transaction
    // left open by the store would make it fail at once with SQLITE_BUSY.
    EXPECT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
    EXPECT_EQ(other.exec("ROLLBACK"), SQLITE_OK);

    store.deleteKey("coins");
    EXPECT_EQ(other.rows("SELECT key FROM prefs"), std::vector<std::string>{"name"});
}

TEST_F(PrefsStoreTest, TypeMismatchGivesDefault) {
    eng::PrefsStore store;
    ASSERT_TRUE(store.open(dir.str()));
    store.setString("s", "42");
    store.setInt("i", 42);
    // Text that looks like a number is not converted, and neither is the number in the other
    // direction.
    EXPECT_EQ(store.getInt("s", -1), -1);
    EXPECT_EQ(store.getString("i", "def"), "def");
    EXPECT_TRUE(store.hasKey("s"));
    EXPECT_TRUE(store.hasKey("i"));
    // Changing the kind of a key replaces it.
    store.setInt("s", 5);
    EXPECT_EQ(store.getInt("s", -1), 5);
    EXPECT_EQ(store.getString("s", "def"), "def");
}

TEST_F(PrefsStoreTest, DeleteKeyAndDeleteAll) {
    eng::PrefsStore store;
    ASSERT_TRUE(store.open(dir.str()));
    store.setInt("a", 1);
    store.setInt("b", 2);
    store.setString("c", "three");
    store.deleteKey("a");
    store.deleteKey("never-there");
    EXPECT_FALSE(store.hasKey("a"));
    EXPECT_EQ(store.getInt("a", 9), 9);
    EXPECT_TRUE(store.hasKey("b"));
    store.deleteAll();
    EXPECT_FALSE(store.hasKey("b"));
    EXPECT_FALSE(store.hasKey("c"));
    store.close();
    eng::PrefsStore again;
    ASSERT_TRUE(again.open(dir.str()));
    EXPECT_FALSE(again.hasKey("c"));
}

TEST_F(PrefsStoreTest, KeysAndValuesWithSqlTextAreStoredVerbatim) {
    // The quote and bracket at the start would end a string literal if the key were pasted into a
    // statement, and the rest would drop the table. Handled as data, it must come back unchanged.
    const std::string key = "x'); DROP TABLE prefs; -- \"quoted\" ' OR '1'='1";
    const std::string value = "'; DELETE FROM prefs; SELECT '\"%_\\";
    const std::string likeKey = "%";
    {
        eng::PrefsStore store;
        ASSERT_TRUE(store.open(dir.str()));
        store.setString(key, value);
        store.setInt("plain", 3);
        store.setInt(likeKey, 4);
        EXPECT_EQ(store.getString(key), value);
        EXPECT_EQ(store.getInt(likeKey), 4);
        EXPECT_FALSE(store.hasKey("x"));
        store.deleteKey(likeKey); // must not behave as a pattern
        EXPECT_TRUE(store.hasKey("plain"));
    }
    RawDb raw(dbPath());
    EXPECT_EQ(raw.rows("SELECT kind, value FROM prefs WHERE key = ?1", key, true),
              std::vector<std::string>{"string|" + value});
    // The odd key and plain remain; the % row was deleted alone. As a LIKE pattern it would have
    // matched every key and left 0.
    EXPECT_EQ(raw.rows("SELECT count(*) FROM prefs"), std::vector<std::string>{"2"});
}

TEST_F(PrefsStoreTest, EmptyKeyIsAnOrdinaryKey) {
    eng::PrefsStore store;
    ASSERT_TRUE(store.open(dir.str()));
    EXPECT_FALSE(store.hasKey(""));
    store.setInt("", 8);
    EXPECT_TRUE(store.hasKey(""));
    EXPECT_EQ(store.getInt(""), 8);
    RawDb raw(dbPath());
    EXPECT_EQ(raw.rows("SELECT count(*) FROM prefs WHERE key = ''"), std::vector<std::string>{"1"});
}

TEST_F(PrefsStoreTest, GarbageFileIsSetAsideAndAFreshStoreWorks) {
    const std::string garbage = "this is certainly not an SQLite database \x01\x02\x03 and never was";
    writeBytes(dbPath(), garbage);
    eng::PrefsStore store;
    EXPECT_TRUE(store.open(dir.str()));
    EXPECT_TRUE(store.isOpen());
    EXPECT_FALSE(warnings.empty());
    ASSERT_TRUE(fs::exists(dir / "prefs.sqlite3.damaged-1"));
    EXPECT_EQ(readAll(dir / "prefs.sqlite3.damaged-1"), garbage);
    EXPECT_FALSE(store.hasKey("anything"));
    store.setInt("fresh", 1);
    store.close();

    eng::PrefsStore again;
    ASSERT_TRUE(again.open(dir.str()));
    EXPECT_EQ(again.getInt("fresh"), 1);
    again.close();

    // A second damaged file takes the next free number.
    writeBytes(dbPath(), std::string(4096, '\xAB'));
    eng::PrefsStore third;
    EXPECT_TRUE(third.open(dir.str()));
    EXPECT_TRUE(fs::exists(dir / "prefs.sqlite3.damaged-2"));
    EXPECT_EQ(readAll(dir / "prefs.sqlite3.damaged-1"), garbage);
    third.setString("ok", "yes");
    EXPECT_EQ(third.getString("ok"), "yes");
}

TEST_F(PrefsStoreTest, WrongSchemaIsSetAside) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath().c_str(), &db), SQLITE_OK);
    // A sound SQLite file whose prefs table lacks the key, kind and value columns. Being readable
    // is not enough: open sets it aside like a damaged one and starts afresh.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE prefs(name TEXT, number INTEGER)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    eng::PrefsStore store;
    EXPECT_TRUE(store.open(dir.str()));
    EXPECT_TRUE(fs::exists(dir / "prefs.sqlite3.damaged-1"));
    store.setInt("k", 2);
    EXPECT_EQ(store.getInt("k"), 2);
    bool mentioned = false;
    for (const auto& w : warnings)
        mentioned = mentioned || w.find("schema") != std::string::npos;
    EXPECT_TRUE(mentioned);
}

TEST_F(PrefsStoreTest, ExistingValidStoreWithOtherTablesIsKept) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath().c_str(), &db), SQLITE_OK);
    // This table is written by hand, but it has the columns key, kind and value, so open must keep
    // it and read the row instead of setting the file aside.
    ASSERT_EQ(
        sqlite3_exec(
            db,
            "CREATE TABLE prefs(key TEXT PRIMARY KEY, kind TEXT CHECK(kind IN ('int','string')), value);"
            "INSERT INTO prefs VALUES('old', 'int', 99);",
            nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    eng::PrefsStore store;
    ASSERT_TRUE(store.open(dir.str()));
    EXPECT_EQ(store.getInt("old"), 99);
    EXPECT_FALSE(fs::exists(dir / "prefs.sqlite3.damaged-1"));
    EXPECT_TRUE(warnings.empty());
}

TEST_F(PrefsStoreTest, UnopenableStoreKeepsValuesInMemory) {
    // The data folder is a regular file: nothing can be created inside it.
    writeBytes(dir / "not-a-folder", "x");
    eng::PrefsStore store;
    EXPECT_FALSE(store.open((dir / "not-a-folder").string()));
    EXPECT_FALSE(store.isOpen());
    EXPECT_TRUE(store.inMemory());
    EXPECT_FALSE(warnings.empty());
    store.setInt("level", 4);
    store.setString("name", "Mem");
    EXPECT_EQ(store.getInt("level"), 4);
    EXPECT_EQ(store.getString("level", "d"), "d");
    EXPECT_EQ(store.getString("name"), "Mem");
    store.deleteKey("level");
    EXPECT_FALSE(store.hasKey("level"));
    store.deleteAll();
    EXPECT_FALSE(store.hasKey("name"));
}

TEST_F(PrefsStoreTest, UseWhileClosedDoesNotCrash) {
    eng::PrefsStore store;
    EXPECT_EQ(store.getInt("a", 3), 3);
    store.setInt("a", 1);
    EXPECT_EQ(store.getInt("a", 3), 1);
    EXPECT_FALSE(warnings.empty());
    ASSERT_TRUE(store.open(dir.str()));
    EXPECT_FALSE(store.hasKey("a")); // memory values are not carried into the file
}

TEST_F(PrefsStoreTest, HandEditedRowsOfAnUnknownShapeGiveDefaults) {
    {
        eng::PrefsStore store;
        ASSERT_TRUE(store.open(dir.str()));
        store.setInt("n", 1);
    }
    {
        RawDb raw(dbPath());
        // Three rows of a shape the getters cannot use: an int row holding text, a number above
        // INT_MAX (2147483647) and a string row holding NULL.
        ASSERT_EQ(raw.exec("UPDATE prefs SET value = 'text' WHERE key = 'n';"
                           "INSERT INTO prefs VALUES('huge', 'int', 9000000000);"
                           "INSERT INTO prefs VALUES('nullstr', 'string', NULL);"),
                  SQLITE_OK);
    }
    eng::PrefsStore store;
    ASSERT_TRUE(store.open(dir.str()));
    EXPECT_EQ(store.getInt("n", -1), -1);
    EXPECT_EQ(store.getString("n", "d"), "d");
    // Cutting 9000000000 to 32 bits would give 410065408, a wrong value that looks valid; out of
    // range means the default.
    EXPECT_EQ(store.getInt("huge", -1), -1);
    EXPECT_EQ(store.getString("nullstr", "d"), "d");
    // hasKey asks only whether the row exists, not whether its value can be read.
    EXPECT_TRUE(store.hasKey("huge"));
}

TEST_F(PrefsStoreTest, GlobalIsOneInstancePerEngine) {
    eng::Engine a;
    // Resolves to the store of the engine that is current, here a.
    eng::PrefsStore& g = eng::PrefsStore::global();
    EXPECT_EQ(&g, &eng::PrefsStore::global());
    ASSERT_TRUE(g.open(dir.str()));
    g.setString("global", "yes");
    EXPECT_EQ(g.filePath(), dbPath());
    {
        eng::EngineOptions o;
        o.prefsInMemory = true;
        eng::Engine b(o); // the running one while it lives
        EXPECT_NE(&eng::PrefsStore::global(), &g);
        EXPECT_EQ(eng::PrefsStore::global().getString("global"), "");
        EXPECT_FALSE(eng::PrefsStore::global().isOpen());
        {
            eng::EngineScope back(a);
            EXPECT_EQ(&eng::PrefsStore::global(), &g);
        }
    }
    EXPECT_EQ(&eng::PrefsStore::global(), &g);
    EXPECT_EQ(eng::PrefsStore::global().getString("global"), "yes");
    g.close();
}

// A second process that takes an exclusive lock on the store when asked. Made before the test opens
// the store, so the child shares no SQLite connection with it.
class LockHolder {
  public:
    // Sets up two pipes, one for commands and one for one-letter answers. The child never returns
    // from here: it serves commands until the pipe closes, then ends.
    explicit LockHolder(const std::string& path) {
        int down[2], up[2];
        if (pipe(down) != 0 || pipe(up) != 0) throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            // Each side closes the ends it does not use. If the child kept down[1], its own read
            // would never report end of file and the destructor would wait forever.
            close(down[1]);
            close(up[0]);
            serve(path, down[0], up[1]);
            // _exit skips exit handlers and buffered output copied from the parent, so the child
            // cannot run the test program's ending a second time.
            _exit(0);
        }
        close(down[0]);
        close(up[1]);
        toChild_ = down[1];
        fromChild_ = up[0];
    }
    // Closing the command pipe ends the child's loop, so this has to come before waitpid. It also
    // drops a lock still held, since the child closes its connection on the way out.
    ~LockHolder() {
        close(toChild_);
        close(fromChild_);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // Holds BEGIN EXCLUSIVE until release(); with holdMs > 0 it lets go by itself after that long.
    bool lock(int holdMs = 0) {
        // The message is 'L' followed by the four bytes of holdMs, in the layout serve copies back
        // out.
        char cmd[5] = {'L'};
        std::memcpy(cmd + 1, &holdMs, sizeof holdMs);
        // Waiting for the answer means that the lock is in place once lock() returns true.
        return send(cmd, sizeof cmd) && reply() == 'l';
    }
    bool release() { return send("R", 1) && reply() == 'r'; }

  private:
    static void serve(const std::string& path, int in, int out) {
        sqlite3* db = nullptr;
        char cmd[5];
        while (read(in, cmd, 1) == 1) {
            char answer = '?';
            if (cmd[0] == 'L' && read(in, cmd + 1, 4) == 4) {
                int holdMs = 0;
                std::memcpy(&holdMs, cmd + 1, sizeof holdMs);
                bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                          sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
                answer = ok ? 'l' : 'e';
                // Answered before the sleep, so the caller goes on while the lock is still held;
                // answered after it, the caller would never meet the lock.
                if (write(out, &answer, 1) != 1) break;
                if (holdMs > 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
                    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                }
                continue;
            }
            if (cmd[0] == 'R') {
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                sqlite3_close_v2(db);
                db = nullptr;
                answer = 'r';
            }
            if (write(out, &answer, 1) != 1) break;
        }
        sqlite3_close_v2(db);
    }
    bool send(const char* data, size_t size) { return write(toChild_, data, size) == static_cast<ssize_t>(size); }
    char reply() {
        // Zero stands for no answer: once the child has ended, the read meets end of file, and
        // lock or release returns false instead of hanging.
        char c = 0;
        return read(fromChild_, &c, 1) == 1 ? c : 0;
    }

    pid_t pid_ = -1;
    int toChild_ = -1, fromChild_ = -1;
};

size_t countContaining(const std::vector<std::string>& lines, std::string_view part) {
    size_t n = 0;
    for (const auto& l : lines) n += l.find(part) != std::string::npos;
    return n;
}

TEST_F(PrefsStoreTest, FailedWriteAfterAGoodOpenGoesOnInMemoryKeepingEveryValue) {
    // Whichever operation meets the lock first, the run goes on with every value, said once.
    const std::vector<std::pair<const char*, std::function<void(eng::PrefsStore&)>>> firstFailing = {
        {"setInt", [](eng::PrefsStore& s) { s.setInt("Level2", 1); }},
        {"setString", [](eng::PrefsStore& s) { s.setString("BEST_SCORE", "900"); }},
        {"deleteKey", [](eng::PrefsStore& s) { s.deleteKey("gone"); }},
    };
    // Each operation gets a new folder and store, because only the first one to fail shows the
    // switch to memory.
    for (const auto& [what, operation] : firstFailing) {
        SCOPED_TRACE(what);
        TestDir sub;
        const std::string file = (sub / "prefs.sqlite3").string();
        // Forked before the store opens: an SQLite connection must not be carried across a fork.
        // The child opens the file only when told to lock it.
        LockHolder other(file);
        eng::PrefsStore store;
        // A short wait of 100 ms, as the lock is held until release() and waiting longer would
        // only slow the test.
        store.setBusyTimeout(100);
        ASSERT_TRUE(store.open(sub.str()));
        store.setInt("Level1", 1);
        store.setString("USER_NAME", "Robin");
        store.setString("gone", "x");
        warnings.clear();

        ASSERT_TRUE(other.lock());
        operation(store);
        EXPECT_TRUE(store.inMemory());
        store.setInt("Level3", 1);
        store.deleteKey("gone");
        // Level1 was written to the file before the lock, so older values have to be at hand in
        // memory and not only the newer ones.
        EXPECT_EQ(store.getInt("Level1"), 1);
        EXPECT_EQ(store.getString("USER_NAME"), "Robin");
        EXPECT_EQ(store.getInt("Level3"), 1);
        EXPECT_FALSE(store.hasKey("gone"));
        EXPECT_EQ(warnings.size(), 1u);
        EXPECT_EQ(countContaining(warnings, "kept in memory"), 1u);
        ASSERT_TRUE(other.release());

        // The file holds what was written before the failure, and was not set aside.
        eng::PrefsStore again;
        ASSERT_TRUE(again.open(sub.str()));
        EXPECT_EQ(again.getInt("Level1"), 1);
        // The deletion took place in memory only, so the file still has the key; Level3 never
        // reached it.
        EXPECT_TRUE(again.hasKey("gone"));
        EXPECT_FALSE(again.hasKey("Level3"));
        EXPECT_FALSE(fs::exists(sub / "prefs.sqlite3.damaged-1"));
    }
}

TEST_F(PrefsStoreTest, BusyStoreIsWaitedFor) {
    {
        eng::PrefsStore store;
        ASSERT_TRUE(store.open(dir.str()));
        store.setInt("Level1", 1);
    }
    LockHolder other(dbPath());
    ASSERT_TRUE(other.lock(300)); // lets go after 300 ms, well within the busy timeout
    eng::PrefsStore store;
    ASSERT_TRUE(store.open(dir.str()));
    EXPECT_EQ(store.getInt("Level1"), 1);

    ASSERT_TRUE(other.lock(300));
    store.setInt("Level2", 1);
    EXPECT_TRUE(store.isOpen());
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    EXPECT_FALSE(fs::exists(dir / "prefs.sqlite3.damaged-1"));
    RawDb raw(dbPath());
    EXPECT_EQ(raw.rows("SELECT value FROM prefs WHERE key = 'Level2'"), std::vector<std::string>{"1"});
}

TEST_F(PrefsStoreTest, StoreLockedPastTheTimeoutIsUsedInMemoryAndLeftAlone) {
    {
        eng::PrefsStore store;
        ASSERT_TRUE(store.open(dir.str()));
        store.setInt("Level1", 1);
    }
    const std::string before = readAll(dbPath());
    {
        LockHolder other(dbPath());
        ASSERT_TRUE(other.lock());
        eng::PrefsStore store;
        store.setBusyTimeout(100);
        // The lock outlasts the 100 ms wait, so open returns false, and the value set below lives
        // in memory.
        EXPECT_FALSE(store.open(dir.str()));
        EXPECT_TRUE(store.inMemory());
        EXPECT_EQ(countContaining(warnings, "locked"), 1u);
        store.setInt("Level2", 1);
        EXPECT_EQ(store.getInt("Level2"), 1);
        ASSERT_TRUE(other.release());
    }
    EXPECT_FALSE(fs::exists(dir / "prefs.sqlite3.damaged-1"));
    EXPECT_TRUE(readAll(dbPath()) == before) << "the locked store was changed";
    eng::PrefsStore again;
    ASSERT_TRUE(again.open(dir.str()));
    EXPECT_EQ(again.getInt("Level1"), 1);
}

// Runs body in a child process as an ordinary user (root reads and writes through any mode bits);
// the child's report comes back through a pipe: "" for success, "SKIP: why", or the failures.
std::string runAsOrdinaryUser(const std::string& folder, const std::function<std::string()>& body) {
    constexpr uid_t kNobody = 65534;
    if (geteuid() == 0 && chown(folder.c_str(), kNobody, kNobody) != 0) return "SKIP: cannot hand the folder over";
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string report;
        // Groups and gid go first: after setuid the process has no right left to change them.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
            report = "SKIP: cannot leave root";
        else
            report = body();
        if (write(fds[1], report.data(), report.size()) < 0) _exit(3);
        // No destructors run in the child, so its copy of the fixture does not act on the folder
        // the parent still uses.
        _exit(0);
    }
    // Needed for the loop below to end: as long as the parent held a write end, read would never
    // report end of file.
    close(fds[1]);
    std::string report;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    // Waited for only after the pipe is drained, because a child with a report larger than the
    // pipe's buffer would block in write.
    waitpid(pid, &status, 0);
    // A crash before the report would leave an empty text, which means success; the added words
    // turn it into a failure.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += " (child ended abnormally)";
    return report;
}

// Read-only folder (a write after a good open fails: no journal can be made), an unreadable file
// (mode 000) and a read-only file: each is used in memory with every value, and the file is left alone.
TEST_F(PrefsStoreTest, UnwritableAndUnreadableStoresAreUsedInMemoryAndLeftAlone) {
    const std::string folder = dir.str();
    const std::string file = dbPath();
    std::string report = runAsOrdinaryUser(folder, [&]() -> std::string {
        std::string failures;
        // A gtest expectation in the child would never reach the parent's results, so failures are
        // gathered as text and sent back as the report.
        const auto check = [&](bool ok, const char* what) {
            if (!ok) failures += std::string(what) + "; ";
        };
        {
            eng::PrefsStore store;
            if (!store.open(folder)) return "first open failed";
            store.setInt("Level1", 1);
            chmod(folder.c_str(), 0555);
            if (access(folder.c_str(), W_OK) == 0) return "SKIP: a read-only folder is still writable here";
            warnings.clear();
            store.setInt("Level2", 1);
            store.setString("USER_NAME", "Robin");
            check(store.inMemory(), "read-only folder: in memory");
            check(store.getInt("Level1") == 1 && store.getInt("Level2") == 1, "read-only folder: values kept");
            check(store.getString("USER_NAME") == "Robin", "read-only folder: later value kept");
            check(warnings.size() == 1, "read-only folder: said once");
            chmod(folder.c_str(), 0755);
        }
        const std::string bytes = readAll(file);
        chmod(file.c_str(), 0);
        // Probes whether mode 000 really shuts this process out; where it does not, the next block
        // would prove nothing.
        int fd = open(file.c_str(), O_RDONLY);
        if (fd >= 0) {
            close(fd);
            return "SKIP: a mode 000 file is still readable here";
        }
        {
            warnings.clear();
            eng::PrefsStore store;
            check(!store.open(folder), "mode 000: not opened");
            check(store.inMemory(), "mode 000: in memory");
            check(!fs::exists(folder + "/prefs.sqlite3.damaged-1"), "mode 000: not set aside");
            check(countContaining(warnings, "left as it is") == 1, "mode 000: said once");
            store.setInt("Level9", 9);
            check(store.getInt("Level9") == 9, "mode 000: memory values");
        }
        chmod(file.c_str(), 0444);
        {
            eng::PrefsStore store;
            // open reports false because the file cannot be written, but the stored values must
            // still be readable through the store.
            check(!store.open(folder), "read-only file: not opened for writing");
            check(store.getInt("Level1") == 1, "read-only file: values read");
            store.setInt("Level1", 5);
            // The new value counts for this run; the byte comparison below shows that it did not
            // go to the file.
            check(store.getInt("Level1") == 5, "read-only file: memory values");
        }
        chmod(file.c_str(), 0644);
        check(readAll(file) == bytes, "file unchanged");
        check(!fs::exists(folder + "/prefs.sqlite3.damaged-1"), "nothing set aside");
        return failures;
    });
    // rfind with position 0 tests for the prefix only, and substr(6) drops its six characters,
    // leaving the reason.
    if (report.rfind("SKIP: ", 0) == 0) GTEST_SKIP() << report.substr(6);
    EXPECT_EQ(report, "");
}

} // namespace


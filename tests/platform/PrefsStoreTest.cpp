#include "engine/io/PrefsStore.h"
#include "engine/Log.h"

#include "TestDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <climits>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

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
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~RawDb() { sqlite3_close_v2(db); }
    int exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
    // The rows of a query as "col|col" texts.
    std::vector<std::string> rows(const char* sql, const std::string& bind = {}, bool hasBind = false) {
        std::vector<std::string> out;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) return {"<prepare failed>"};
        if (hasBind) sqlite3_bind_text(stmt, 1, bind.data(), static_cast<int>(bind.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                if (i) row += '|';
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
    EXPECT_EQ(other.rows("SELECT key, kind, value FROM prefs ORDER BY key"),
              (std::vector<std::string>{"coins|int|40", "name|string|Ann"}));
    // Nothing holds a lock: another connection can take the write lock straight away.
    sqlite3_busy_timeout(other.db, 0);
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
        ASSERT_EQ(raw.exec("UPDATE prefs SET value = 'text' WHERE key = 'n';"
                           "INSERT INTO prefs VALUES('huge', 'int', 9000000000);"
                           "INSERT INTO prefs VALUES('nullstr', 'string', NULL);"),
                  SQLITE_OK);
    }
    eng::PrefsStore store;
    ASSERT_TRUE(store.open(dir.str()));
    EXPECT_EQ(store.getInt("n", -1), -1);
    EXPECT_EQ(store.getString("n", "d"), "d");
    EXPECT_EQ(store.getInt("huge", -1), -1);
    EXPECT_EQ(store.getString("nullstr", "d"), "d");
    EXPECT_TRUE(store.hasKey("huge"));
}

TEST_F(PrefsStoreTest, GlobalIsOneInstance) {
    EXPECT_EQ(&eng::PrefsStore::global(), &eng::PrefsStore::global());
    eng::PrefsStore& g = eng::PrefsStore::global();
    ASSERT_TRUE(g.open(dir.str()));
    g.setString("global", "yes");
    EXPECT_EQ(eng::PrefsStore::global().getString("global"), "yes");
    EXPECT_EQ(g.filePath(), dbPath());
    g.close();
}

} // namespace

// Levels 1-3 played headless through the executable: each solution wins and stores the level;
// wasting every arrow ends lost two seconds after the last release.
#include "../support/Headless.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <string>

namespace {
// Runs the game as a separate process with scripted input and judges each run by the JSON it
// reports and by the prefs database it leaves behind. Every level is played once to win and twice
// to lose, the two losing runs stopping just before and just after the expected moment of defeat.
// This reader returns -1 when the database cannot be opened or has no such integer, which keeps
// "never stored" apart from a stored value.
int storedInt(const std::string& dataDir, const std::string& key) {
    sqlite3* db = nullptr;
    int value = -1;
    // Read-only mode does not create a missing file, so looking cannot alter the result.
    if (sqlite3_open_v2((dataDir + "/prefs.sqlite3").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = ? AND kind = 'int'", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW) value = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    // SQLite can hand back a handle even when opening fails, so it is closed on both paths.
    sqlite3_close(db);
    return value;
}
} // namespace

TEST(LevelRuns, SolutionsWinAndWastedArrowsLose) {
    std::string root =
        (std::filesystem::temp_directory_path() / ("quiver-levels-" + std::to_string(::getpid()))).string();
    std::string src = QUIVER_SOURCE_DIR;
    for (int level = 1; level <= 3; ++level) {
        // A directory for each level keeps one win from showing up in another check.
        std::string data = root + "/win" + std::to_string(level);
        nlohmann::json r = test::runResult("--scene " + std::to_string(level) + " --input " + src +
                                   "/assets/solutions/Level" + std::to_string(level) + ".json --seconds 12",
                               data);
        ASSERT_TRUE(r.is_object()) << "level " << level;
        EXPECT_EQ(r["scene"], "Level" + std::to_string(level));
        EXPECT_EQ(r["game"]["gamewin"], true) << r.dump();
        EXPECT_EQ(r["game"]["wonPanel"], true) << r.dump();
        EXPECT_EQ(r["game"]["lostPanel"], false) << r.dump();
        EXPECT_EQ(storedInt(data, "Level" + std::to_string(level)), 1);

        // Last release at 2.8 s: lost at 4.8 s, not before.
        std::string waste = src + "/tests/game/fixtures/WasteArrows.json";
        std::string lose = root + "/lose" + std::to_string(level);
        // 4.7 and 4.9 seconds bracket the loss at 4.8.
        r = test::runResult("--scene " + std::to_string(level) + " --input " + waste + " --seconds 4.7", lose);
        EXPECT_EQ(r["game"]["lostPanel"], false) << r.dump();
        EXPECT_EQ(r["game"]["KnifeOfLevel"], 0) << r.dump();
        r = test::runResult("--scene " + std::to_string(level) + " --input " + waste + " --seconds 4.9", lose);
        EXPECT_EQ(r["game"]["lostPanel"], true) << r.dump();
        EXPECT_EQ(r["game"]["GameOver"], true) << r.dump();
        // Losing must leave no entry for the level, hence -1.
        EXPECT_EQ(storedInt(lose, "Level" + std::to_string(level)), -1);
    }
    std::filesystem::remove_all(root);
}

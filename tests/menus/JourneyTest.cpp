// A new player's way in, through the executable from build position 0 with a fresh data folder:
// loading scene, main menu, level selection (1 open, 2 locked), level 1 by its solution, home, and
// level 2 open.
#include "../support/Headless.h"

#include <filesystem>
#include <gtest/gtest.h>

TEST(Journey, FromTheFirstSceneThroughLevelOneAndBackHome) {
    std::string data =
        (std::filesystem::temp_directory_path() / ("quiver-journey-" + std::to_string(::getpid()))).string();
    std::filesystem::remove_all(data);
    std::string input = std::string(QUIVER_TEST_DATA) + "/menus/fixtures/Journey.json";
    using Strings = std::vector<std::string>;

    // The first runs stop before the win, so the folder stays fresh until the full run.
    nlohmann::json r = test::runResult("--input " + input + " --seconds 0.5", data);
    EXPECT_EQ(r["scene"], "Loading");
    EXPECT_EQ(r["sceneIndex"], 0);

    r = test::runResult("--input " + input + " --seconds 6.6", data);
    ASSERT_EQ(r["scene"], "MainMenu") << r.dump();
    EXPECT_EQ(r["menu"]["panel"], "levelSelection");
    EXPECT_EQ(r["menu"]["openLevels"].get<Strings>(), Strings{"Level1"});
    EXPECT_EQ(r["menu"]["lockedLevels"][0], "Level2");

    r = test::runResult("--input " + input + " --seconds 10.5", data);
    ASSERT_EQ(r["scene"], "Level1") << r.dump();
    EXPECT_EQ(r["game"]["wonPanel"], true) << r.dump();
    std::filesystem::remove_all(data);

    r = test::runResult("--input " + input + " --seconds 13.5", data);
    ASSERT_EQ(r["scene"], "MainMenu") << r.dump();
    EXPECT_EQ(r["menu"]["panel"], "levelSelection");
    EXPECT_EQ(r["menu"]["openLevels"].get<Strings>(), (Strings{"Level1", "Level2"})) << r.dump();
    std::filesystem::remove_all(data);
}

// Showcase levels of worlds 2 and 3 played headless through the executable: each solution wins; the
// same level is lost when its key step is left out or missed.
#include "../support/Headless.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

using test::runResult;

TEST(ShowcaseLevels, SolutionsWinAndLeavingOutTheKeyStepLoses) {
    std::string root =
        (std::filesystem::temp_directory_path() / ("quiver-showcase-" + std::to_string(::getpid()))).string();
    std::string src = QUIVER_SOURCE_DIR;
    // Their places in the campaign: moving platform, rope and blade, swipe, explosives, balloons, portals.
    for (int level : {12, 13, 9, 14, 21, 19}) {
        SCOPED_TRACE("level " + std::to_string(level));
        std::string n = std::to_string(level);
        nlohmann::json r = runResult("--scene " + n + " --input " + src + "/assets/solutions/Level" + n +
                                         ".json --seconds 12",
                                     root + "/win" + n);
        ASSERT_TRUE(r.is_object());
        EXPECT_EQ(r["scene"], "Level" + n);
        EXPECT_EQ(r["game"]["gamewin"], true) << r.dump();
        EXPECT_EQ(r["game"]["wonPanel"], true) << r.dump();
        EXPECT_EQ(r["game"]["lostPanel"], false) << r.dump();

        r = runResult("--scene " + n + " --input " + src + "/tests/objects/fixtures/Level" + n +
                          "Lose.json --seconds 12",
                      root + "/lose" + n);
        ASSERT_TRUE(r.is_object());
        EXPECT_EQ(r["game"]["gamewin"], false) << r.dump();
        EXPECT_EQ(r["game"]["lostPanel"], true) << r.dump();
    }
    std::filesystem::remove_all(root);
}

// `quiver-solve --check`: the level check of `quiver --check`, where the solver's search stands in for a
// level's missing winning input (the game executable itself reports such a level).
#include "../support/Headless.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// What the check printed, and its exit status as a last line "exit N".
std::string check(const std::string& exe, const fs::path& assets) {
    return test::capture("QUIVER_ASSETS=" + assets.string() + " " + exe + " --check 2>/dev/null; echo \"exit $?\"");
}
} // namespace

TEST(CheckWithSolver, TheSearchStandsInForAMissingWinningInput) {
    fs::path a = fs::temp_directory_path() / ("quiver-solve-check-" + std::to_string(::getpid()));
    fs::remove_all(a);
    fs::copy(QUIVER_SOURCE_DIR "/assets", a, fs::copy_options::recursive);
    fs::remove(a / "solutions/Level2.json");

    std::string plain = check(QUIVER_EXE, a);
    EXPECT_NE(plain.find((a / "scenes/Level2.json").string() + ": no winning input"), std::string::npos) << plain;
    EXPECT_NE(plain.find("check: 1 finding\nexit 1"), std::string::npos) << plain;

    std::string solved = check(QUIVER_SOLVE_EXE, a);
    EXPECT_NE(solved.find("check: 0 findings\nexit 0"), std::string::npos) << solved;
    fs::remove_all(a);
}

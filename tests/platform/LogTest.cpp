/*
 * Checks how eng::log delivers a line to its outputs: registered sinks, the console and a log
 * file. The logger is global to the process, so a test puts back the console switch, levels,
 * rotation, file or sink it changed. What came out is gathered through a sink, GoogleTest's stream
 * capture or by reading the file back. Sinks and the console get the bare message, while a file
 * line carries a prefix before it.
 */
#include "engine/Log.h"
#include "engine/Runner.h"

#include "TestDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Captured {
    eng::log::Level level;
    std::string line;
};

TEST(Log, SinkReceivesLinesVerbatimWithLevel) {
    std::vector<Captured> lines;
    int id = eng::log::addSink([&](eng::log::Level l, std::string_view s) {
        lines.push_back({l, std::string(s)});
    });
    eng::log::setStdout(false);
    eng::log::info("Ads: Call Show Inter Admob id:x");
    eng::log::warn("careful");
    eng::log::error("broken");
    eng::log::removeSink(id);
    eng::log::info("not captured");
    eng::log::setStdout(true);

    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].level, eng::log::Level::Info);
    EXPECT_EQ(lines[0].line, "Ads: Call Show Inter Admob id:x");
    EXPECT_EQ(lines[1].level, eng::log::Level::Warn);
    EXPECT_EQ(lines[1].line, "careful");
    EXPECT_EQ(lines[2].level, eng::log::Level::Error);
    EXPECT_EQ(lines[2].line, "broken");
}

TEST(Log, ConsoleLinesHaveNoPrefix) {
    testing::internal::CaptureStdout();
    eng::log::info("Ads: Call Show Inter Admob id:x");
    eng::log::warn("WallHit");
    // Info and warn both end up on stdout in call order; the error below goes to stderr and needs
    // its own capture.
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Ads: Call Show Inter Admob id:x\nWallHit\n");

    testing::internal::CaptureStderr();
    eng::log::error("bad data");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "bad data\n");
}

TEST(Log, SetStdoutFalseSilencesConsole) {
    eng::log::setStdout(false);
    testing::internal::CaptureStdout();
    eng::log::info("quiet");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    eng::log::setStdout(true);
}

TEST(Log, FileReceivesEveryLineFlushed) {
    TestDir dir;
    std::string path = (dir / "logs" / "quiver.log").string();
    ASSERT_TRUE(eng::log::setFile(path));
    eng::log::setStdout(false);
    eng::log::info("Hey");
    eng::log::error("Oops");
    // Read while the file is still open: each line must already be flushed.
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    eng::log::setFile("");
    eng::log::info("after close");
    eng::log::setStdout(true);

    ASSERT_EQ(lines.size(), 2u);
    // File lines start with a prefix, so only the ending is compared; the space shows that the
    // message is set apart from it.
    EXPECT_TRUE(lines[0].ends_with(" Hey")) << lines[0];
    EXPECT_TRUE(lines[1].ends_with(" Oops")) << lines[1];

    std::ifstream again(path);
    std::stringstream all;
    all << again.rdbuf();
    EXPECT_EQ(all.str().find("after close"), std::string::npos);
}

size_t lineCount(const std::string& path) {
    std::ifstream in(path);
    size_t n = 0;
    for (std::string l; std::getline(in, l);)
        ++n;
    return n;
}

TEST(Log, TheFileRotatesIntoAFewBoundedGenerations) {
    TestDir dir;
    std::string path = (dir / "quiver.log").string();
    // An old log past the bound is rotated by the first new line.
    std::ofstream(path) << std::string(3000, 'x') << "\n";
    // Sets a bound of 1000 bytes per file and two older generations, which is why .1 and .2 must
    // exist below and .3 must not. It comes before setFile, so the bound already holds when the
    // old log of 3001 bytes is opened.
    eng::log::setRotation(1000, 2);
    ASSERT_TRUE(eng::log::setFile(path));
    eng::log::setStdout(false);
    // A per-frame line for a long run: far more than the bound allows.
    for (int i = 0; i < 500; ++i)
        eng::log::info("False  0  1");
    eng::log::setFile("");
    eng::log::setStdout(true);
    eng::log::setRotation(1 << 20, 3);

    for (const char* name : {"quiver.log", "quiver.log.1", "quiver.log.2"}) {
        ASSERT_TRUE(std::filesystem::exists(dir / name)) << name;
        EXPECT_LE(std::filesystem::file_size(dir / name), 1000u) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "quiver.log.3"));
    // Every generation holds whole lines, the newest in the file itself.
    size_t perFile = 1000 / std::string("2026-01-01 00:00:00.000 I False  0  1\n").size();
    // The sample line is 38 bytes with its newline, so 1000 / 38 gives 26 whole lines (988 bytes)
    // per file.
    EXPECT_EQ(lineCount((dir / "quiver.log.1").string()), perFile);
    // 500 lines fill 19 files of 26 and leave 6 in the newest. Had the count divided evenly, the
    // newest file would be full and not empty, because rotation waits for the next line; hence the
    // case for remainder 0.
    EXPECT_EQ(lineCount(path), 500 % perFile == 0 ? perFile : 500 % perFile);
}

TEST(Log, DebugLinesShowOnlyAtTheDebugLevel) {
    for (const char* level : {"debug", "info"}) {
        TestDir dir;
        std::string path = (dir / "quiver.log").string();
        ASSERT_TRUE(eng::log::setFile(path));
        eng::RunOptions o;
        o.headless = true;
        ASSERT_EQ(eng::parseArgs({"--log-level=" + std::string(level)}, o), std::nullopt);
        eng::applyLogLevels(o);
        testing::internal::CaptureStdout();
        eng::log::debug("detail");
        eng::log::info("line");
        std::string console = testing::internal::GetCapturedStdout();
        eng::log::setFile("");
        // Both levels are global, so they go back to Info before the next round and the next test.
        eng::log::setConsoleLevel(eng::log::Level::Info);
        eng::log::setFileLevel(eng::log::Level::Info);
        bool debug = std::string(level) == "debug";
        EXPECT_EQ(console, debug ? "detail\nline\n" : "line\n") << level;
        EXPECT_EQ(lineCount(path), debug ? 2u : 1u) << level;
    }
}

TEST(Log, AWindowedRunShowsWarningsOnTheConsoleAndFilesEveryLine) {
    // One kind of run and what it must yield. With an empty level the console shows info only when
    // headless, while the file takes all three lines either way. An explicit level governs both,
    // so "error" leaves one file line.
    struct Case {
        bool headless;
        const char* level;
        const char* console; // what reaches stdout/stderr
        size_t fileLines;
    };
    const Case cases[] = {
        {false, "", "W\nE\n", 3},
        {true, "", "I\nW\nE\n", 3},
        {true, "error", "E\n", 1},
        {false, "info", "I\nW\nE\n", 3},
    };
    for (const Case& c : cases) {
        TestDir dir;
        std::string path = (dir / "quiver.log").string();
        ASSERT_TRUE(eng::log::setFile(path));
        eng::RunOptions o;
        o.headless = c.headless;
        o.logLevel = c.level;
        eng::applyLogLevels(o);
        int sunk = 0;
        int id = eng::log::addSink([&](eng::log::Level, std::string_view) { ++sunk; });
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        eng::log::info("I");
        eng::log::warn("W");
        eng::log::error("E");
        // Info and warn come from stdout and error from stderr; joining them in this order matches
        // the order of the calls.
        std::string console = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        eng::log::removeSink(id);
        eng::log::setFile("");
        eng::log::setConsoleLevel(eng::log::Level::Info);
        eng::log::setFileLevel(eng::log::Level::Info);
        std::ifstream in(path);
        size_t lines = 0;
        for (std::string l; std::getline(in, l);)
            ++lines;
        EXPECT_EQ(console, c.console) << c.headless << " " << c.level;
        EXPECT_EQ(lines, c.fileLines) << c.headless << " " << c.level;
        // Levels filter the console and the file but not sinks, even in the case set to error.
        EXPECT_EQ(sunk, 3);
    }
    eng::RunOptions bad;
    EXPECT_EQ(eng::parseArgs({"--log-level", "loud"}, bad),
              std::optional<std::string>("--log-level: expected debug, info, warn or error, got loud"));
}

TEST(Log, SinkMayRemoveItself) {
    int calls = 0;
    int id = 0;
    // The lambda holds id by reference and runs only once a line is logged, after the assignment,
    // so it removes the right sink. Removal in the middle of a delivery must work.
    id = eng::log::addSink([&](eng::log::Level, std::string_view) {
        ++calls;
        eng::log::removeSink(id);
    });
    eng::log::setStdout(false);
    eng::log::info("one");
    eng::log::info("two");
    eng::log::setStdout(true);
    EXPECT_EQ(calls, 1);
}

} // namespace

/*
 * Exercises eng::platform: where data and logs are kept, the device identifier, the application
 * id, opening links and the quit flag. The fixture points the data folder at a temporary directory
 * and resets the settings, since both are global to the process, and undoes this afterwards. Tests
 * that change environment variables hold an EnvGuard for each; the guards are destroyed when the
 * test body ends, so TearDown already runs with the old environment. The decision to launch a link
 * is checked apart from the launch itself, which goes to a script placed first on PATH.
 */
#include "engine/Platform.h"
#include "engine/Log.h"
#include "engine/Settings.h"

#include "TestDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool isLowerHex32(const std::string& s) {
    return s.size() == 32 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Saves an environment variable and puts it back afterwards.
struct EnvGuard {
    std::string name;
    // Tells a variable that was unset from one set to an empty string, so the destructor can
    // remove the former and restore the latter.
    bool had = false;
    std::string old;
    explicit EnvGuard(std::string n) : name(std::move(n)) {
        if (const char* v = std::getenv(name.c_str())) {
            had = true;
            // Copied, because the pointer from getenv may stop being valid once the variable is
            // changed.
            old = v;
        }
    }
    ~EnvGuard() {
        if (had)
            setenv(name.c_str(), old.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

class PlatformTest : public testing::Test {
  protected:
    void SetUp() override {
        eng::log::setStdout(false);
        eng::platform::setDataDir((dir / "data").string());
        eng::Settings::get().reset();
    }
    void TearDown() override {
        eng::platform::setDataDir("");
        eng::platform::setHeadless(false);
        eng::platform::clearQuit();
        eng::Settings::get().reset();
        eng::log::setStdout(true);
    }
    TestDir dir;
};

TEST_F(PlatformTest, DataDirIsCreatedOnFirstUse) {
    EXPECT_FALSE(fs::exists(dir / "data"));
    EXPECT_EQ(eng::platform::dataDir(), (dir / "data").string());
    EXPECT_TRUE(fs::is_directory(dir / "data"));
}

TEST_F(PlatformTest, DataPathPutsFilesInsideTheFolder) {
    std::string base = (dir / "data").string();
    EXPECT_EQ(eng::platform::dataPath("AdsConfigIDAds.dat"), base + "/AdsConfigIDAds.dat");
    // A leading slash does not make the path absolute: the file still lands under the data folder.
    EXPECT_EQ(eng::platform::dataPath("/AdsConfigShowRate.dat"), base + "/AdsConfigShowRate.dat");
    EXPECT_EQ(eng::platform::dataPath("shots/one.png"), base + "/shots/one.png");

    eng::platform::setDataDir(base + "/");
    EXPECT_EQ(eng::platform::dataPath("prefs.sqlite3"), base + "/prefs.sqlite3");
}

TEST_F(PlatformTest, DefaultDataDirFollowsXdgDataHome) {
    EnvGuard xdg("XDG_DATA_HOME");
    EnvGuard home("HOME");
    setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
    eng::platform::setDataDir("");
    EXPECT_EQ(eng::platform::dataDir(), (dir / "xdg" / "quiver").string());
    EXPECT_TRUE(fs::is_directory(dir / "xdg" / "quiver"));

    // With no XDG_DATA_HOME the folder falls back to .local/share under HOME.
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", (dir / "home").c_str(), 1);
    eng::platform::setDataDir("");
    EXPECT_EQ(eng::platform::dataDir(), (dir / "home" / ".local" / "share" / "quiver").string());
}

TEST_F(PlatformTest, LogsGoToTheStateFolderAndRelativeXdgPathsAreIgnored) {
    EnvGuard data("XDG_DATA_HOME");
    EnvGuard state("XDG_STATE_HOME");
    EnvGuard home("HOME");
    setenv("HOME", (dir / "home").c_str(), 1);
    setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    // The XDG rules call for absolute paths, so this value is ignored and the data folder falls
    // back to HOME.
    setenv("XDG_DATA_HOME", "relative/data", 1);
    eng::platform::setDataDir("");
    EXPECT_EQ(eng::platform::defaultLogFile(), (dir / "state" / "quiver" / "quiver.log").string());
    EXPECT_EQ(eng::platform::dataDir(), (dir / "home" / ".local" / "share" / "quiver").string());
    setenv("XDG_STATE_HOME", "relative/state", 1);
    // No setDataDir call follows the change above, so the state folder has to be worked out from
    // the environment anew.
    EXPECT_EQ(eng::platform::stateDir(), (dir / "home" / ".local" / "state" / "quiver").string());
    // A run given a folder of its own keeps its log there.
    eng::platform::setDataDir((dir / "own").string());
    EXPECT_EQ(eng::platform::defaultLogFile(), (dir / "own" / "quiver.log").string());
}

TEST_F(PlatformTest, DeviceIdIsStableAcrossCallsAndRuns) {
    std::string id = eng::platform::deviceId();
    EXPECT_TRUE(isLowerHex32(id)) << id;
    EXPECT_EQ(eng::platform::deviceId(), id);
    EXPECT_EQ(readAll(dir / "data" / "device-id"), id + "\n");

    // Setting the folder again forgets the cached value: the next read comes from the file.
    eng::platform::setDataDir((dir / "data").string());
    EXPECT_EQ(eng::platform::deviceId(), id);

    // Another folder (another installation) gets another identifier.
    eng::platform::setDataDir((dir / "other").string());
    std::string other = eng::platform::deviceId();
    EXPECT_TRUE(isLowerHex32(other));
    EXPECT_NE(other, id);
}

TEST_F(PlatformTest, MalformedDeviceIdFileIsReplaced) {
    fs::create_directories(dir / "data");
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // deviceId reads it. Seven letters fail the 32-digit form, and a new id is written over them.
    std::ofstream(dir / "data" / "device-id") << "garbage";
    std::string id = eng::platform::deviceId();
    EXPECT_TRUE(isLowerHex32(id));
    EXPECT_EQ(readAll(dir / "data" / "device-id"), id + "\n");
}

TEST_F(PlatformTest, ApplicationIdComesFromSettings) {
    EXPECT_EQ(eng::platform::applicationId(), "");
    eng::Settings::get().mergeJson({{"applicationId", "com.quiver.archery"}});
    EXPECT_EQ(eng::platform::applicationId(), "com.quiver.archery");
}

TEST_F(PlatformTest, OpenUrlLogsTheLineAndLaunchesNothingHeadless) {
    std::vector<std::string> lines;
    int id = eng::log::addSink([&](eng::log::Level, std::string_view l) { lines.emplace_back(l); });
    eng::platform::setHeadless(true);
    EXPECT_FALSE(eng::platform::hasDisplay());
    eng::platform::openURL("http://127.0.0.1:8765/developer");
    eng::log::removeSink(id);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Open URL: http://127.0.0.1:8765/developer");
}

TEST_F(PlatformTest, UrlLaunchNeedsDisplaySettingAndWebScheme) {
    EnvGuard display("DISPLAY");
    EnvGuard wayland("WAYLAND_DISPLAY");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_FALSE(eng::platform::hasDisplay());
    EXPECT_FALSE(eng::platform::urlLaunchAllowed("http://127.0.0.1/"));

    // Only the decision is tested here; openURL is never called with a display set.
    setenv("WAYLAND_DISPLAY", "wayland-test", 1);
    EXPECT_TRUE(eng::platform::hasDisplay());
    EXPECT_TRUE(eng::platform::urlLaunchAllowed("http://127.0.0.1/"));
    EXPECT_TRUE(eng::platform::urlLaunchAllowed("HTTPS://127.0.0.1/x?y=1"));
    EXPECT_FALSE(eng::platform::urlLaunchAllowed("file:///etc/passwd"));
    EXPECT_FALSE(eng::platform::urlLaunchAllowed("market://details?id=com.quiver.archery"));
    EXPECT_FALSE(eng::platform::urlLaunchAllowed("javascript:alert(1)"));
    // The scheme is allowed here; the text after it is what gets refused. The next case does the
    // same with a line break.
    EXPECT_FALSE(eng::platform::urlLaunchAllowed("http://127.0.0.1/ ; rm -rf ~"));
    EXPECT_FALSE(eng::platform::urlLaunchAllowed("http://127.0.0.1/\n"));
    EXPECT_FALSE(eng::platform::urlLaunchAllowed(""));

    // Turns launching off even with a display. It is set back to true below so that the last check
    // fails for headless alone.
    eng::Settings::get().mergeJson({{"openLinks", false}});
    EXPECT_FALSE(eng::platform::urlLaunchAllowed("http://127.0.0.1/"));
    eng::Settings::get().mergeJson({{"openLinks", true}});
    eng::platform::setHeadless(true);
    EXPECT_FALSE(eng::platform::urlLaunchAllowed("http://127.0.0.1/"));
}

TEST_F(PlatformTest, OpenUrlPassesTheUrlAsOneArgumentWithoutAShell) {
    // A stand-in xdg-open first on PATH records what it was given.
    fs::create_directories(dir / "bin");
    const fs::path fake = dir / "bin" / "xdg-open";
    // The script writes its argument count and first argument under a temporary name and then
    // renames the file. A rename shows the whole file at once, so the waiting loop below cannot
    // read it half written.
    std::ofstream(fake) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"$QUIVER_TEST_XDG_OUT.tmp\"\n"
                           "mv \"$QUIVER_TEST_XDG_OUT.tmp\" \"$QUIVER_TEST_XDG_OUT\"\n";
    fs::permissions(fake, fs::perms::owner_all);
    EnvGuard path("PATH");
    EnvGuard display("DISPLAY");
    EnvGuard out("QUIVER_TEST_XDG_OUT");
    // The fake's folder comes first so that it is found before an installed xdg-open; the system
    // folders remain for the script's own mv.
    setenv("PATH", ((dir / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
    setenv("DISPLAY", ":99", 1);
    setenv("QUIVER_TEST_XDG_OUT", (dir / "args.txt").c_str(), 1);

    // A shell would run the parts in $( ) and backquotes and create a file named pwned. ${IFS}
    // stands in for a blank, as the URL check refuses spaces.
    const std::string url = "http://127.0.0.1:8765/developer?q=$(touch${IFS}pwned)&x=`id`;y='1'";
    eng::platform::openURL(url);
    // Polls for up to 2 seconds (200 times 10 ms), as the script may still be running when openURL
    // returns.
    for (int i = 0; i < 200 && !fs::exists(dir / "args.txt"); ++i)
        usleep(10000);
    ASSERT_TRUE(fs::exists(dir / "args.txt"));
    // The first line is the argument count, so 1 means the URL was not split.
    EXPECT_EQ(readAll(dir / "args.txt"), "1\n" + url + "\n");
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(dir / "pwned"));
}

TEST_F(PlatformTest, QuitFlag) {
    EXPECT_FALSE(eng::platform::quitRequested());
    eng::platform::quit();
    EXPECT_TRUE(eng::platform::quitRequested());
    eng::platform::clearQuit();
    EXPECT_FALSE(eng::platform::quitRequested());
}

} // namespace

// The demo menu scene run by the real executable with a scripted session.
#include "../engine/Fixture.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {
// Returns the command's output followed by its exit code. Stderr is included only when the command
// redirects it with 2>&1.
std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    // Without a process there is no "[exit 0]" in the result, so the caller's check fails.
    if (!p) return out;
    std::array<char, 4096> buf{};
    while (size_t n = fread(buf.data(), 1, buf.size(), p))
        out.append(buf.data(), n);
    // pclose waits for the process to end, so files it wrote can be checked once this returns.
    int status = pclose(p);
    out += "\n[exit " + std::to_string(WEXITSTATUS(status)) + "]";
    return out;
}
} // namespace

TEST(DemoMenu, ScriptedSessionClicksTypesAndPages) {
    std::string dir = test::tempDir();
    std::string script = test::writeFile(dir, "input.json", R"([
      {"t":0.4,"click":"Canvas/Panel/PlayButton"},
      {"t":0.6,"click":"Canvas/Panel/LockedButton"},
      {"t":0.8,"click":"Canvas/Panel/NameField"},
      {"t":1.0,"text":"Robin"},
      {"t":1.1,"key":"Return"},
      {"t":1.2,"drag":{"from":[1100,400],"to":[800,400],"duration":0.3,"space":"screen"}}])");
    // The drag starts at 1.2 s and lasts 0.3 s, so a run of 2.5 s leaves a second for the page to
    // settle.
    std::string out = run(test::cat(QUIVER_EXE, " --headless --scene ", QUIVER_SOURCE_DIR,
                                    "/assets/scenes/DemoMenu.json --seconds 2.5 --data-dir ", dir, "/data --input ",
                                    script, " --screenshot ", dir, "/menu.png 2>&1"));
    EXPECT_NE(out.find("DemoMenu: button 1"), std::string::npos) << out;
    EXPECT_EQ(out.find("DemoMenu: button 3"), std::string::npos) << out; // the locked one
    EXPECT_NE(out.find("DemoMenu: hello, Robin"), std::string::npos) << out;
    EXPECT_NE(out.find("DemoMenu: page 2"), std::string::npos) << out;
    EXPECT_NE(out.find("[exit 0]"), std::string::npos) << out;
    EXPECT_TRUE(std::filesystem::exists(dir + "/menu.png"));
    // The EXPECT checks above do not leave the test, so the folder is removed even when they fail.
    std::filesystem::remove_all(dir);
}

// Every executable follows the same command-line conventions: --version, `--flag value` and
// `--flag=value`, --help with every flag and the exit statuses, and an unknown flag refused with the
// usage on stderr and status 2.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Runs the built executables as child processes and checks what a user at a shell would see. The
// helper run turns one command line into an Outcome of exit status, stdout and stderr, and the
// tests compare these with expected text. A table of tools drives the conventions they share,
// while two further tests cover value forms on a real run. Temporary names carry the process id,
// so test processes running side by side keep apart.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// A pipe from popen carries only stdout, so stderr goes through a file that is read back and
// removed. Its name is the same for each call in this process, so calls must not overlap.
Outcome run(const std::string& exe, const std::string& args) {
    fs::path errFile = fs::temp_directory_path() / ("quiver-cli-" + std::to_string(::getpid()) + ".err");
    // The assignments in front apply to this command alone and let SDL start without a display or
    // a sound device.
    std::string cmd = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy " + exe + " " + args + " 2>" + errFile.string();
    Outcome r;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    // Reads until the child closes its end; fread then returns 0.
    while (size_t n = fread(buf, 1, sizeof buf, p))
        r.out.append(buf, n);
    int st = pclose(p);
    // pclose returns a packed wait status, so the exit code must be unpacked. An end by a signal
    // becomes -1, which no test expects.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream in(errFile);
    std::stringstream ss;
    ss << in.rdbuf();
    r.err = ss.str();
    fs::remove(errFile);
    return r;
}

struct Tool {
    const char* name;
    const char* exe;
    // Matched as plain substrings of the help text, so an entry without dashes such as
    // QUIVER_SCORES_PORT works too.
    std::vector<std::string> flags; // a few that --help must list
    const char* numberFlag;         // one that takes a number
};

const Tool kTools[] = {
    {"quiver", QUIVER_EXE, {"--headless", "--scene", "--frames", "--seconds", "--data-dir", "--log-level", "--check"}, "--seed"},
    {"quiver-solve", QUIVER_SOLVE_EXE, {"--all", "--out", "--workers", "--angles", "--budget", "--quiet"}, "--seed"},
    {"quiver-scores", QUIVER_SCORES_EXE, {"--port", "--db", "--settings", "--backend", "QUIVER_SCORES_PORT"}, "--port"},
};

} // namespace

TEST(CommandLine, VersionHelpAndUnknownFlagsAlike) {
    for (const Tool& t : kTools) {
        SCOPED_TRACE(t.name);
        Outcome v = run(t.exe, "--version");
        EXPECT_EQ(v.status, 0);
        EXPECT_EQ(v.out, std::string(t.name) + " " + QUIVER_VERSION + "\n");
        EXPECT_EQ(v.err, "");

        Outcome h = run(t.exe, "-h");
        EXPECT_EQ(h.status, 0);
        for (const std::string& f : t.flags)
            EXPECT_NE(h.out.find(f), std::string::npos) << f;
        EXPECT_NE(h.out.find("Exit status:\n  0  "), std::string::npos) << h.out;
        EXPECT_NE(h.out.find("  2  bad command line"), std::string::npos) << h.out;

        const std::string n = t.numberFlag;
        // For --seed the last two become `--seed=` and `--seed=x`: a known flag with an empty or
        // non-numeric value is refused like an unknown one.
        for (const std::string& bad : {std::string("--no-such-flag"), std::string("--no-such-flag=3"), n + "=", n + "=x"}) {
            Outcome u = run(t.exe, bad);
            EXPECT_EQ(u.status, 2) << bad;
            EXPECT_EQ(u.out, "") << bad;
            // The message has to name the flag without its value: `--seed=x` is cut to `--seed`,
            // and without an equals sign find gives npos, which keeps the whole text.
            EXPECT_NE(u.err.find(bad.substr(0, bad.find('='))), std::string::npos) << bad << ": " << u.err;
            EXPECT_NE(u.err.find("Usage: " + std::string(t.name)), std::string::npos) << bad << ": " << u.err;
        }
    }
}

TEST(CommandLine, QuiverTakesBothValueForms) {
    std::string dir = (fs::temp_directory_path() / ("quiver-cli-data-" + std::to_string(::getpid()))).string();
    // Each string ends right where the folder's path is appended.
    for (const char* args : {"--headless --frames=5 --seed=3 --data-dir=", "--headless --frames 5 --seed 3 --data-dir "}) {
        Outcome r = run(QUIVER_EXE, args + dir);
        EXPECT_EQ(r.status, 0) << args << r.err;
        EXPECT_NE(r.out.find("RESULT {\"frames\":5,"), std::string::npos) << args << r.out;
    }
    // The defaults of --help are the run's: a headless run without a limit stops by itself.
    Outcome help = run(QUIVER_EXE, "--help");
    EXPECT_NE(help.out.find("debug|info|warn|error"), std::string::npos) << help.out;
    fs::remove_all(dir);
}

TEST(CommandLine, SolverTakesTheEqualsForm) {
    std::string out = (fs::temp_directory_path() / ("quiver-cli-solve-" + std::to_string(::getpid()) + ".json")).string();
    Outcome r = run(QUIVER_SOLVE_EXE, "Level1 --quiet --workers=1 --angle-step=30 --strength-step=0.5 --refine=1 --max-shots=1 --out=" + out);
    // Both 0 and 1 count as a finished run, since the test is about the flags; 2 would mean a
    // refused command line.
    EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << r.err;
    EXPECT_TRUE(fs::exists(out)) << r.out;
    Outcome bad = run(QUIVER_SOLVE_EXE, "Level1 --angles=10");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--angles: MIN:MAX, got 10"), std::string::npos) << bad.err;
    fs::remove(out);
}

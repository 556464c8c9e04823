#pragma once
// The `quiver` executable: command line, start-up, the frame loop (window or headless) and RESULT.
#include "io/ScriptedInput.h"

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace eng {

class Engine;

struct RunOptions {
    bool headless = false;
    std::string scene;             // name, build position or scene file; empty: position 0
    std::optional<double> seconds; // stop after this much unscaled run time
    std::optional<long long> frames;
    std::string inputFile;
    std::optional<nlohmann::json> input; // the input script itself (instead of a file)
    std::string recordFile; // the run's input written here as a script that --input replays
    std::string replayOutFile; // a won level's replay written here
    // Each frame's time step (frame N steps frameTimes[N-1], later frames the fixed step); the input
    // script's own frame times when it has them.
    std::vector<double> frameTimes;
    int screenWidth = 1280, screenHeight = 720; // the game screen of a headless run
    std::string screenshot;
    std::string dataDir;
    std::string settingsFile;
    std::optional<unsigned long long> seed;
    std::string logFile;
    std::string logLevel; // "info", "warn" or "error" for console and file; empty: by mode
    bool debugDraw = false;
    bool realtime = false; // a headless run paced to the wall clock
    std::string command;   // a registered command flag (--check) that runs instead of a scene
    // Engine set-up for a run made in code (a verifier's): another assets folder, preferences kept in
    // memory, settings from the assets folder alone (no environment overrides).
    std::string assetsDir;
    bool prefsInMemory = false;
    bool environmentSettings = true;
};

// The options of the run the running engine plays (nullptr for an engine no run made).
const RunOptions* runOptions();

// A command of the executable that runs instead of the frame loop (after settings, data folder and
// preference store are set up); it returns the process exit status.
using Command = std::function<int(const RunOptions&)>;
void registerCommand(std::string flag, std::string help, Command c);

const Command* findCommand(const std::string& flag); // nullptr for a flag never registered

// Parses the arguments (without the program name); an error text on bad arguments, "help" or
// "version" when those were asked for.
std::optional<std::string> parseArgs(const std::vector<std::string>& args, RunOptions& out);
// Parses argv and prints what --help, --version or a bad command line call for: nullopt to go on,
// else the exit status.
std::optional<int> parseCommandLine(int argc, const char* const* argv, RunOptions& out);
std::string usage(); // the --help text
// Console and log-file levels for a run: --log-level for both, else a window shows warnings and errors
// on the console, a headless run every line; the file gets every line.
void applyLogLevels(const RunOptions& o);

// What the drawing module provides: a window or offscreen target, device events, capture.
struct DisplayBackend {
    std::function<bool(Engine&, const RunOptions&, std::string& error)> open;
    std::function<bool(Engine&)> pumpEvents; // false when the window was closed
    std::function<void(Engine&)> present;    // show the frame drawn at the end of the frame
    std::function<bool(Engine&, const std::string& path)> capture; // draw now and save a PNG
    std::function<void(Engine&)> close;
};
void setDisplayBackend(DisplayBackend b);
const DisplayBackend* displayBackend();

// Runs the program; returns the process exit status (0 ok, 2 bad arguments, data or input script).
int runMain(int argc, char** argv);

// A headless run on an engine of its own, set up and played as `quiver --headless` plays it (same
// settings, seed, preference store, start scene and scripted input), one frame per step() so that
// several runs can be interleaved or put on threads. Make and step it on one thread. The log
// stays the process's. Throws DataError on bad data or a bad input script.
class HeadlessRun {
  public:
    explicit HeadlessRun(RunOptions o);
    ~HeadlessRun();
    HeadlessRun(const HeadlessRun&) = delete;
    HeadlessRun& operator=(const HeadlessRun&) = delete;
    bool done() const; // --seconds or --frames reached
    void step();
    nlohmann::json result() const; // what the RESULT line prints
    Engine& engine() { return *engine_; }

  private:
    RunOptions o_;
    std::optional<ScriptedInput> script_;
    long long stepped_ = 0;
    std::unique_ptr<Engine> engine_;
};

} // namespace eng

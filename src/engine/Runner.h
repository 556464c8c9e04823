#pragma once
// The `quiver` executable: command line, start-up, the frame loop (window or headless) and RESULT.
#include <functional>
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
    std::string recordFile; // the run's input written here as a script that --input replays
    std::string screenshot;
    std::string dataDir;
    std::string settingsFile;
    std::optional<unsigned long long> seed;
    std::string logFile;
    std::string logLevel; // "info", "warn" or "error" for console and file; empty: by mode
    bool debugDraw = false;
    bool realtime = false; // a headless run paced to the wall clock
    std::string command;   // a registered command flag (--check) that runs instead of a scene
};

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

} // namespace eng

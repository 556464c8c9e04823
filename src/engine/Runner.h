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
    bool debugDraw = false;
    bool realtime = false; // a headless run paced to the wall clock
};

// Parses the command line; an error text on bad arguments.
std::optional<std::string> parseArgs(const std::vector<std::string>& args, RunOptions& out);
std::string usage();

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

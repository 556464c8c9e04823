// The `quiver` command line: the flags of a run and the registered command flags, parsed by the
// conventions every executable of the project follows.
#include "Runner.h"

#include "Log.h"
#include "base/Cli.h"

#include <cmath>
#include <iostream>
#include <map>
#include <sstream>

namespace eng {

namespace {
struct CommandEntry {
    std::string help;
    Command run;
};
// Built on first call, so commands can be registered during static initialization whatever the
// order of the source files. Map entries do not move when others are added, which keeps the
// pointers from findCommand valid.
std::map<std::string, CommandEntry>& commands() {
    static std::map<std::string, CommandEntry> c;
    return c;
}

// A number flag keeps its text until the parse is done, so a bad value names the flag and the text.
template <class T> CLI::Validator numberOf() {
    // A CLI11 validator returns an empty string to accept the text and a message to refuse it.
    return CLI::Validator(
        [](std::string& v) -> std::string {
            std::istringstream in(v);
            T n{};
            in >> n;
            // The whole text must be used up: "12x" stops at the x before the end of the stream.
            // The first character is checked separately because >> would skip a leading space and
            // accept a plus sign.
            if (!in || !in.eof() || v.empty() || v.front() == '+' || std::isspace(static_cast<unsigned char>(v.front())))
                return "not a number: " + v;
            if constexpr (std::is_floating_point_v<T>)
                if (!std::isfinite(n)) return "not a number: " + v;
            // is_signed_v is true for floating types as well, so this refuses negative seconds as
            // well as negative frames.
            if constexpr (std::is_signed_v<T>)
                if (n < 0) return std::string("must be >= 0");
            // Reading "-1" into an unsigned type succeeds and wraps to its largest value, so the
            // sign has to be looked for in the text.
            if constexpr (std::is_unsigned_v<T>)
                if (v.front() == '-') return "not a number: " + v;
            return "";
        },
        "");
}

// Raw text of the number flags; an empty string means the flag was not given.
struct Parsed {
    std::string seconds, frames, seed;
};

// The app keeps references to o and p and writes to them while parsing, so both must outlive it
// and stay where they are.
std::unique_ptr<CLI::App> makeApp(RunOptions& o, Parsed& p) {
    auto app = std::make_unique<CLI::App>("Quiver: a 2D physics archery puzzle game.");
    quiver::cli::conventions(*app, "quiver",
                             {{quiver::cli::kOk, "the run ended normally (or --help, --version)"},
                              {quiver::cli::kFailure, "the run failed (a command's check failed, --record could not save)"},
                              {quiver::cli::kUsage, "bad command line, scene data or input script"}});
    app->add_flag("--headless", o.headless, "Run without a window: fixed frame steps, a RESULT line at the end");
    app->add_option("--scene", o.scene, "Scene to start: a build-list name, a position or a scene file")
        ->type_name("NAME|INDEX|FILE.json");
    app->add_option("--seconds", p.seconds, "Stop after S seconds of run time (a headless run: 10 by default)")
        ->type_name("S")
        ->check(numberOf<double>());
    app->add_option("--frames", p.frames, "Stop after N frames")->type_name("N")->check(numberOf<long long>());
    app->add_option("--input", o.inputFile, "Replay the input script FILE")->type_name("FILE");
    app->add_option("--record", o.recordFile, "Write the run's input as a script --input replays")->type_name("FILE");
    app->add_option("--replay-out", o.replayOutFile,
                    "Write the replay of a level won during the run (the last one won) to FILE")
        ->type_name("FILE");
    app->add_option("--screenshot", o.screenshot, "Save the last frame as a PNG")->type_name("FILE.png");
    app->add_option("--data-dir", o.dataDir, "Data folder (preferences, caches): default $XDG_DATA_HOME/quiver")
        ->type_name("DIR");
    app->add_option("--settings", o.settingsFile, "Settings file merged over the shipped settings")->type_name("FILE");
    app->add_option("--seed", p.seed, "Random seed (a headless run: 1 by default, a window: the clock)")
        ->type_name("N")
        ->check(numberOf<unsigned long long>());
    app->add_option("--log", o.logFile, "Log file: default $XDG_STATE_HOME/quiver/quiver.log")->type_name("FILE");
    app->add_option("--log-level", o.logLevel,
                    "Lowest level on the console and in the log file (default: a window warn, headless info)")
        ->type_name("debug|info|warn|error")
        ->check(CLI::Validator(
            [](std::string& v) -> std::string {
                // Only checks the name. The text itself stays in o.logLevel, and applyLogLevels
                // turns it into a level later.
                return log::parseLevel(v) ? "" : "expected debug, info, warn or error, got " + v;
            },
            ""));
    app->add_flag("--debug-draw", o.debugDraw, "Draw the colliders and joints over the scene");
    app->add_flag("--realtime", o.realtime, "Pace a headless run to the wall clock");
    // Commands become flags as the app is built, so one registered afterwards is missing from this
    // app. Giving the flag only records its name in o.command; the command runs later, once the
    // engine is set up.
    for (const auto& [flag, c] : commands())
        app->add_flag_callback(flag, [&o, f = flag] { o.command = f; }, c.help);
    return app;
}

// Called only after a parse without errors, when numberOf has accepted each text present. Flags
// not given leave the caller's values alone. Zero counts as a value: "--frames 0" sets frames to
// 0, and shouldStop then ends the run before its first frame.
void finish(const Parsed& p, RunOptions& o) {
    if (!p.seconds.empty()) o.seconds = std::stod(p.seconds);
    if (!p.frames.empty()) o.frames = std::stoll(p.frames);
    if (!p.seed.empty()) o.seed = std::stoull(p.seed);
}
} // namespace

void registerCommand(std::string flag, std::string help, Command c) {
    // Registering a flag a second time replaces its help and its command.
    commands()[std::move(flag)] = {std::move(help), std::move(c)};
}

const Command* findCommand(const std::string& flag) {
    auto it = commands().find(flag);
    return it == commands().end() ? nullptr : &it->second.run;
}

std::string usage() {
    // Throwaway targets: building the app needs something to bind to, but nothing is parsed into
    // them.
    RunOptions o;
    Parsed p;
    return makeApp(o, p)->help();
}

// Returns nullopt when the run may go on, else "help", "version" or the error text. In those cases
// finish is skipped, so seconds, frames and seed keep the values they came with.
std::optional<std::string> parseArgs(const std::vector<std::string>& args, RunOptions& o) {
    Parsed p;
    auto app = makeApp(o, p);
    // The help and version exceptions derive from ParseError, so they are caught first; otherwise
    // they would come back as error text.
    try {
        // CLI11 takes a vector's arguments from the back, so they go in reversed: {"--seed", "7"}
        // is passed as {"7", "--seed"}.
        app->parse(std::vector<std::string>(args.rbegin(), args.rend()));
    } catch (const CLI::CallForHelp&) {
        return std::string("help");
    } catch (const CLI::CallForVersion&) {
        return std::string("version");
    } catch (const CLI::ParseError& e) {
        return std::string(e.what());
    }
    finish(p, o);
    return std::nullopt;
}

std::optional<int> parseCommandLine(int argc, const char* const* argv, RunOptions& o) {
    Parsed p;
    auto app = makeApp(o, p);
    // A status here means the process should end with it, as after --help or a bad flag; run()
    // returns it before any engine is made.
    if (auto status = quiver::cli::parse(*app, argc, argv, std::cout, std::cerr)) return status;
    finish(p, o);
    return std::nullopt;
}

} // namespace eng

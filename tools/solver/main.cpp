// quiver-solve LEVEL: every first shot of a level, the winning regions, a sequence that wins.
#include "CheckSolver.h"
#include "Format.h"
#include "Solver.h"
#include "base/Assets.h"
#include "base/Cli.h"
#include "engine/Platform.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <unistd.h>

namespace {

double number(const std::string& flag, const std::string& v) {
    size_t used = 0;
    double d = 0;
    try {
        d = std::stod(v, &used);
    } catch (const std::exception&) {
        // stod throws for text such as "abc" and for values beyond a double, such as 1e999; both
        // then fail the length test below.
        used = 0;
    }
    // Trailing text shows in the length: of "5x" stod reads one character, so used is 1 against a
    // size of 2. "inf" and "nan" are read whole, which is why the value must also be finite.
    if (used != v.size() || !std::isfinite(d)) throw std::invalid_argument(flag + ": not a number: " + v);
    return d;
}

void writeScript(const solver::Result& r, const std::string& path) {
    // If the path can't be opened, the stream is already failed here; the write does nothing and
    // the test after it throws.
    std::ofstream f(path);
    f << r.script.dump(1) << "\n";
    if (!f) throw std::runtime_error("cannot write " + path);
}

// Sets these figures in `level`'s entry of a figures file (an object of levels, one a line), keeping
// the entry's other figures and the other levels.
void keepFigures(const std::string& file, const std::string& level, const nlohmann::json& figures) {
    // A file that can't be opened counts as an empty object, so the first run creates it.
    nlohmann::json all = nlohmann::json::object();
    if (std::ifstream in(file); in) {
        all = nlohmann::json::parse(in, nullptr, false);
        // The parser is told not to throw, so broken or empty text comes back as a discarded value
        // and ends here. This must come before the file is opened for writing, which truncates it
        // and would lose the other levels.
        if (!all.is_object()) throw std::runtime_error(file + ": not an object of levels");
    }
    // Indexing adds a missing level as null. Null, or whatever else is not an object, gives way to
    // an empty object that update can merge into.
    if (!all[level].is_object()) all[level] = nlohmann::json::object();
    // Merges by top-level key: {"a": 1, "b": 2} updated with {"b": 3} becomes {"a": 1, "b": 3}. A
    // nested object under a shared key is replaced whole.
    all[level].update(figures);
    std::ofstream f(file);
    f << "{";
    // Written entry by entry because a single dump gives either one long line or an indented tree.
    // The first entry follows a bare newline and later ones a comma and newline, so no comma
    // trails; dumping the key quotes and escapes it. Entries come out sorted by key as text, which
    // is why plotKept sorts again.
    for (auto it = all.begin(); it != all.end(); ++it)
        f << (it == all.begin() ? "\n" : ",\n") << nlohmann::json(it.key()).dump() << ": " << it.value().dump();
    f << "\n}\n";
    if (!f) throw std::runtime_error("cannot write " + file);
}

// The level's stored winning input (solutions/NAME.json in the assets folder), if there is one.
std::optional<nlohmann::json> storedLine(const std::string& assets, const std::string& name) {
    std::ifstream in(assets + "/solutions/" + name + ".json");
    // No stored file is a normal case, which solveAll answers by measuring the line it found
    // itself. A file that is there but holds no JSON array throws instead, so a damaged solution
    // is not quietly passed over.
    if (!in) return std::nullopt;
    nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    if (!doc.is_array()) throw std::runtime_error(assets + "/solutions/" + name + ".json: not an input script");
    return doc;
}

// The figures of a winning line: every action's share of wins, the difficulty.
nlohmann::json measured(const solver::Options& o, const nlohmann::json& line, std::ostream& report) {
    // Plays the variations of the line; the rest of this function only reports them. The figures
    // go back to the caller for the figures file and, with --line, for the exit status.
    solver::LineFigures f = solver::measureLine(o, line);
    nlohmann::json figs = solver::lineFigures(f, line);
    if (!f.wins) report << o.level << ": the line does not win\n";
    for (const solver::ActionShare& a : f.actions) {
        // A swipe is reported by its share alone. A shot also gets the span of turns that still
        // win, given relative to the line's own angle: -1.5 to +2.0 means from 1.5 degrees below
        // it to 2 above.
        report << "  event " << a.event << (a.cut ? " (swipe): " : " (shot): ") << a.wins << " of " << a.tried
               << " win (" << solver::detail::fixed(100 * a.share(), 2) << "%)"
               << (a.cut ? std::string() : "; turned, it wins from " + solver::detail::fixed(a.windowLo, 1) + " to +" +
                                               solver::detail::fixed(a.windowHi, 1) + " degrees")
               << "\n";
        // The callback is empty under --quiet, and calling an empty std::function throws, hence
        // the test.
        if (o.progress)
            for (const solver::Shot& w : a.won)
                o.progress("    wins at " + (a.cut ? "(" + solver::detail::fixed(w.cutX, 2) + ", " + solver::detail::fixed(w.cutY, 2) + ")"
                                                   : solver::detail::fixed(w.angle, 1) + " deg, strength " +
                                                         solver::detail::fixed(w.strength, 2)));
    }
    // A line that does not win has no difficulty to print, but its figures still go back so that
    // the caller can record the loss.
    if (!f.wins) return figs;
    report << o.level << ": difficulty " << solver::detail::fixed(f.difficulty(), 2) << " bits (" << f.attempts
           << " attempts in " << solver::detail::fixed(f.seconds, 1) << " s)\n";
    return figs;
}

// Every level of the build list (positions 1 up to "MainMenu"): one line each, each solution written
// into `dir`, and where the order of the levels does not rise in difficulty.
int solveAll(solver::Options o, const std::string& dir, const std::string& plot, const std::string& figures) {
    // The options come by value, so naming a new level in them for each search leaves the caller's
    // copy alone.
    std::string assets = !o.assetsDir.empty() ? o.assetsDir : quiver::assetsDir();
    std::ifstream in(assets + "/build.json");
    nlohmann::json build = nlohmann::json::parse(in, nullptr, false);
    if (!build.is_object() || !build.contains("scenes") || !build["scenes"].is_array())
        throw std::runtime_error(assets + "/build.json: no scene list");
    // Made before the first search, so that a folder that can't be created stops the run at once
    // and not after a long search.
    std::filesystem::create_directories(dir);
    struct Row {
        std::string name;
        bool solved;
        double difficulty;
    };
    std::vector<Row> rows;
    auto progress = o.progress;
    // Position 0 is skipped. With scenes Intro, A, B, MainMenu, C the loop searches A and B and
    // never reaches C.
    for (size_t i = 1; i < build["scenes"].size(); ++i) {
        std::string name = build["scenes"][i].value("name", "");
        if (name == "MainMenu") break;
        o.level = name;
        solver::Result r = solver::solve(o);
        // Written whether or not a win was found; the summary line and the exit status tell the
        // two apart.
        writeScript(r, dir + "/" + name + ".solution.json");
        std::cout << name << ": " << (r.solved ? "won in " + std::to_string(r.best.size()) + " shot(s)" : std::string("no win"))
                  << "; one shot wins " << solver::detail::fixed(100 * r.gridWinFraction, 2) << "% of the grid, "
                  << solver::detail::fixed(100 * r.winFraction, 2) << "% of the shots searched" << std::endl;
        // How hard it is: measured on the stored winning input, else on the one just found.
        nlohmann::json figs = solver::mapFigures(r);
        std::optional<nlohmann::json> line = storedLine(assets, name);
        if (!line && r.solved) line = r.script;
        double d = 0;
        if (line) {
            // The map's figures and the line's go into one object, the line's taking over on a
            // shared key.
            figs.update(measured(o, *line, std::cout));
            d = figs["difficulty"];
        }
        // Saved after each level, so a run that is stopped or throws later keeps the figures of
        // the levels already done.
        if (!figures.empty()) keepFigures(figures, name, figs);
        // A row counts as solved only if this search found a win and the measured difficulty is
        // above zero. A stored winning line alone does not make it solved.
        rows.push_back({name, r.solved && d > 0, d});
    }
    auto harder = [](const Row& a, const Row& b) { return !b.solved || (a.solved && a.difficulty > b.difficulty); };
    if (!plot.empty()) {
        std::vector<std::pair<std::string, double>> bars;
        for (const Row& row : rows)
            bars.push_back({row.name, row.difficulty});
        std::string err;
        if (!solver::saveDifficultyPlot(bars, 8, plot, err)) throw std::runtime_error("plot: " + err);
    }
    int unsolved = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        // Adds 1 for each unsolved row; a single one makes the exit status 1.
        unsolved += !rows[i].solved;
        if (i > 0 && harder(rows[i - 1], rows[i]))
            std::cout << "Difficulty falls: " << rows[i].name << " is easier than " << rows[i - 1].name << "\n";
    }
    return unsolved ? 1 : 0;
}

// The difficulty bars of a figures file, in the order of its levels' numbers.
void plotKept(const std::string& file, const std::string& png) {
    std::ifstream in(file);
    nlohmann::json all = nlohmann::json::parse(in, nullptr, false);
    if (!all.is_object()) throw std::runtime_error(file + ": not an object of levels");
    std::vector<std::pair<std::string, double>> bars;
    for (auto& [name, f] : all.items())
        bars.push_back({name, f.value("difficulty", 0.0)});
    // Takes the first run of digits: "Level12b" gives 12, "World2-10" gives 2 and a name without
    // digits gives 0, which puts it in front. Inside this function the lambda hides the flag
    // parser of the same name.
    auto number = [](const std::string& n) {
        size_t d = n.find_first_of("0123456789");
        return d == std::string::npos ? 0 : std::atoi(n.c_str() + d);
    };
    // The object lists its keys as text, so L1, L10, L2 arrive in that order and become L1, L2,
    // L10. The stable sort keeps names with equal numbers in text order.
    std::stable_sort(bars.begin(), bars.end(), [&](auto& a, auto& b) { return number(a.first) < number(b.first); });
    std::string err;
    if (!solver::saveDifficultyPlot(bars, 8, png, err)) throw std::runtime_error("plot: " + err);
    std::cout << "Wrote " << png << "\n";
}

} // namespace

// Works in stages: the command line is checked before anything is created, the chosen job runs
// with a private data folder, and that folder is removed at the end. --check and --plot-kept leave
// before the folder comes into play. Checks and jobs report trouble by throwing, and the handlers
// turn it into a message and an exit status.
int main(int argc, char** argv) {
    solver::Options o;
    std::string out, plot, figures, settingsFile, angles, line;
    bool quiet = false, all = false, firstKind = false, check = false, kept = false;
    CLI::App app("Searches every first shot of a level (and shot sequences when none wins), reports the "
                 "winning regions and writes a winning input script.\n"
                 "LEVEL is a build-list name or position, or a scene file, as `quiver --scene` takes it.");
    quiver::cli::conventions(app, "quiver-solve",
                             {{quiver::cli::kOk, "a win was found (every level's, with --all; no finding, with --check)"},
                              {quiver::cli::kFailure, "no win was found (a finding, with --check)"},
                              {quiver::cli::kUsage, "bad command line, settings or level data"}});
    app.add_option("LEVEL", o.level, "The level to search");
    app.add_flag("--all", all, "Every level of the build list, in order (solutions written into --out DIR)");
    // Registered for the help text. The scan of argv below returns on the word --check before this
    // parser runs, so the variable is not read.
    app.add_flag("--check", check,
                 "Run `quiver --check`, searching a winning input for a level without a stored one "
                 "(with quiver's --data-dir and --seconds)");
    app.add_option("--out", out, "Solution file (default LEVEL.solution.json), with --all a folder (default .)")
        ->type_name("FILE|DIR");
    app.add_option("--plot", plot, "Draw the first-shot map as a PNG (with --all: each level's difficulty)")
        ->type_name("FILE.png");
    app.add_option("--figures", figures,
                   "Set the level's entry in FILE (first-shot wins, grid share, shots), keeping the others")
        ->type_name("FILE.json");
    app.add_option("--line", line,
                   "Measure this winning input of LEVEL instead of searching: each action put at every point of "
                   "a grid (1 degree x 0.1 of strength; a swipe at every cut place) with the rest kept, the share "
                   "that wins, and the difficulty, log2 of the tries a random aim takes (with --figures: kept there)")
        ->type_name("FILE.json");
    app.add_flag("--plot-kept", kept, "Draw the difficulty plot (--plot) of the levels kept in --figures, with no search");
    app.add_option("--workers", o.workers, "Worker processes (0: one per core)")->type_name("N");
    app.add_option("--angle-step", o.angleStep, "Coarse grid step of the angle")->type_name("DEG");
    app.add_option("--strength-step", o.strengthStep, "Coarse grid step of the strength")->type_name("S");
    app.add_option("--refine", o.refine, "A coarse cell next to a win is searched at 1/N of its size")->type_name("N");
    app.add_option("--angles", angles, "Searched angles (default: the whole range the bow allows)")
        ->type_name("MIN:MAX");
    app.add_flag("--first-kind", firstKind, "First shots of the HUD's first kind only (default: every kind)");
    app.add_option("--fire-at", o.timing.firstShotAt, "Seconds before the first shot")->type_name("S");
    app.add_option("--gap", o.timing.shotGap, "Seconds between shots")->type_name("S");
    app.add_option("--cut-gap", o.timing.cutGap, "Seconds between a rope cut and the next shot")->type_name("S");
    app.add_option("--drag", o.timing.dragSeconds, "Seconds one aiming drag takes")->type_name("S");
    app.add_option("--flight", o.timing.flightSeconds, "Seconds a shot is followed before it is judged")->type_name("S");
    app.add_option("--seed", o.seed, "Random seed, as `quiver --seed`")->type_name("N");
    app.add_option("--max-shots", o.maxShots, "Longest sequence (0: the level's ammunition)")->type_name("N");
    app.add_option("--beam", o.beamWidth, "Sequences kept at each depth")->type_name("N");
    app.add_option("--beam-angle-step", o.beamAngleStep, "Angle step of the sequence search")->type_name("DEG");
    app.add_option("--beam-strength-step", o.beamStrengthStep, "Strength step of the sequence search")->type_name("S");
    app.add_option("--budget", o.budget, "Simulated sequences at most")->type_name("N");
    app.add_option("--settings", settingsFile, "Settings file merged over the shipped settings")->type_name("FILE");
    app.add_flag("--quiet", quiet, "No progress lines on stderr");
    // --check takes quiver's own flags: its command line goes to the game's parser as it is.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--check") return solver::checkLevels(argc, argv);
    // A status here means that the run ends at once with it; without one the options are filled in
    // and the run goes on.
    if (auto status = quiver::cli::parse(app, argc, argv, std::cout, std::cerr)) return *status;
    // Handled ahead of the checks below, which would refuse a command line with neither a level
    // nor --all. It only reads kept figures, so it needs no process set-up either.
    if (kept) {
        try {
            if (plot.empty() || figures.empty()) throw std::invalid_argument("--plot-kept needs --plot and --figures");
            plotKept(figures, plot);
            return 0;
        } catch (const std::exception& e) {
            std::cerr << "quiver-solve: " << e.what() << "\n";
            return quiver::cli::kUsage;
        }
    }
    try {
        if (firstKind) o.allKinds = false;
        if (!angles.empty()) {
            // Splits at the first colon: "-10:45" gives "-10" and "45". With "1:2:3" the second
            // part is "2:3", of which only one character of three reads as a number, so it is
            // refused.
            size_t colon = angles.find(':');
            if (colon == std::string::npos) throw std::invalid_argument("--angles: MIN:MAX, got " + angles);
            o.angleMin = static_cast<float>(number("--angles", angles.substr(0, colon)));
            o.angleMax = static_cast<float>(number("--angles", angles.substr(colon + 1)));
            // Compared after the narrowing to float, so equal bounds are refused, and so are two
            // that differ only beyond float precision.
            if (!(o.angleMin < o.angleMax)) throw std::invalid_argument("--angles: MIN must be below MAX");
        }
        // One test covers both mistakes. A level with --all gives false == false, and neither of
        // them gives true == true; both throw. Exactly one of the two makes the sides differ and
        // passes.
        if (o.level.empty() == !all) throw std::invalid_argument(all ? "--all takes no level" : "no level given");
        // Zero is a valid value for --workers, --budget and --max-shots, while --refine divides a
        // cell and --beam keeps sequences, so these start at 1.
        if (o.workers < 0 || o.refine < 1 || o.beamWidth < 1 || o.budget < 0 || o.maxShots < 0 ||
            o.maxShots > solver::kMaxShots)
            throw std::invalid_argument("--workers, --refine, --beam, --budget and --max-shots (up to " +
                                        std::to_string(solver::kMaxShots) + ") take sensible counts");
        // The drag needs at least two frames (press and release), the HUD click before it a few more.
        if (o.timing.dragSeconds < 0.05 || o.timing.firstShotAt < 0.3 || o.timing.shotGap < o.timing.dragSeconds + 0.3 ||
            o.timing.cutGap < o.timing.dragSeconds + 0.05 || o.timing.cutGap > 600 ||
            o.timing.flightSeconds <= 0 || o.timing.firstShotAt > 600 || o.timing.shotGap > 600 || o.timing.flightSeconds > 600)
            throw std::invalid_argument("timing: --fire-at >= 0.3, --drag >= 0.05, --gap >= drag + 0.3, --flight > 0 (all <= 600)");
        // A zero or negative step describes no finite grid, and a tiny one makes the search
        // explode: 90 degrees at 0.05 is already about 1800 angles for every strength.
        if (o.angleStep < 0.05f || o.strengthStep < 0.005f || o.beamAngleStep < 0.05f || o.beamStrengthStep < 0.005f)
            throw std::invalid_argument("grid steps: angles >= 0.05 deg, strengths >= 0.005");
    } catch (const std::exception& e) {
        std::cerr << "quiver-solve: " << e.what() << "\n" << app.help();
        return quiver::cli::kUsage;
    }

    // Workers keep everything in memory; a private data folder keeps the player's own untouched.
    std::string dataDir = (std::filesystem::temp_directory_path() / ("quiver-solve-" + std::to_string(::getpid()))).string();
    int status = 0;
    try {
        // Must come before any search or measurement, because the attempts start from the settings
        // loaded here.
        solver::setUpProcess(settingsFile, dataDir);
        // Progress goes to stderr, so stdout carries just the results and can be redirected by
        // itself.
        if (!quiet) o.progress = [](const std::string& line) { std::cerr << line << std::endl; };

        if (!line.empty()) {
            if (all) throw std::invalid_argument("--line takes one level");
            std::ifstream in(line);
            nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
            if (!doc.is_array()) throw std::invalid_argument(line + ": not an input script");
            nlohmann::json figs = measured(o, doc, std::cout);
            if (!figures.empty()) keepFigures(figures, o.level, figs);
            // Only the line as given decides the status: 0 when it wins, 1 when it does not,
            // whatever share of its variations win.
            status = figs["line"]["wins"].get<bool>() ? 0 : 1;
        } else if (!all) {
            solver::Result r = solver::solve(o);
            std::cout << solver::describe(r);
            // The default name comes from the loaded level because LEVEL may be a position or a
            // file path, which would make a poor file name.
            if (out.empty()) out = r.level.name + ".solution.json";
            writeScript(r, out);
            // The command repeats the seed, since a replay under another one could play out
            // differently.
            std::cout << "Wrote " << out << " (replay: quiver --headless --scene " << o.level << " --input " << out
                      << " --seed " << o.seed << ")\n";
            if (!plot.empty()) {
                std::string err;
                if (!solver::savePlot(r, plot, err)) throw std::runtime_error("plot: " + err);
                std::cout << "Wrote " << plot << "\n";
            }
            // These figures merge into the level's entry, so figures kept there under other keys
            // by an earlier --line run stay.
            if (!figures.empty()) keepFigures(figures, r.level.name, solver::mapFigures(r));
            status = r.solved ? 0 : 1;
        } else {
            // Here --out names a folder, the current one by default, and --plot draws difficulties
            // instead of a first-shot map.
            status = solveAll(o, out.empty() ? std::string(".") : out, plot, figures);
        }
    } catch (const std::exception& e) {
        std::cerr << "quiver-solve: " << e.what() << "\n";
        // Sets the status instead of returning, so that the data folder below is removed after a
        // failure too.
        status = 2;
    }
    // With an error code remove_all does not throw, and a folder that can't be removed leaves the
    // status of the run as it is.
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
    return status;
}

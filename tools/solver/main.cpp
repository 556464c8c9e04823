// quiver-solve LEVEL: every first shot of a level, the winning regions, a sequence that wins.
#include "CheckSolver.h"
#include "Format.h"
#include "Solver.h"
#include "engine/Platform.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <unistd.h>

namespace {

const char* kUsage =
    "usage: quiver-solve LEVEL [--out FILE.json] [--plot FILE.png] [--workers N]\n"
    "                    [--angle-step DEG] [--strength-step S] [--refine N] [--angles MIN:MAX] [--first-kind]\n"
    "                    [--fire-at S] [--gap S] [--cut-gap S] [--drag S] [--flight S] [--seed N]\n"
    "                    [--max-shots N] [--beam N] [--beam-angle-step DEG] [--beam-strength-step S] [--budget N]\n"
    "                    [--settings FILE] [--quiet]\n"
    "       quiver-solve --all [--out DIR] [options]: every level of the build list, in order\n"
    "       quiver-solve --check [--data-dir DIR] [--seconds S]: `quiver --check`, searching a winning\n"
    "                    input for a level without a stored one\n"
    "LEVEL is a build-list name or position, or a scene file, as `quiver --scene` takes it.\n"
    "Exit status: 0 a win was found, 1 none was, 2 bad arguments or level data.\n";

double number(const std::string& flag, const std::string& v) {
    size_t used = 0;
    double d = 0;
    try {
        d = std::stod(v, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != v.size() || !std::isfinite(d)) throw std::invalid_argument(flag + ": not a number: " + v);
    return d;
}

void writeScript(const solver::Result& r, const std::string& path) {
    std::ofstream f(path);
    f << r.script.dump(1) << "\n";
    if (!f) throw std::runtime_error("cannot write " + path);
}

// Every level of the build list (positions 1 up to "MainMenu"): one line each, each solution written
// into `dir`, and where the order of the levels does not rise in difficulty.
int solveAll(solver::Options o, const std::string& dir) {
    const char* env = std::getenv("QUIVER_ASSETS");
    std::string assets = !o.assetsDir.empty() ? o.assetsDir : env && *env ? env : std::string(QUIVER_SOURCE_DIR) + "/assets";
    std::ifstream in(assets + "/build.json");
    nlohmann::json build = nlohmann::json::parse(in, nullptr, false);
    if (!build.is_object() || !build.contains("scenes") || !build["scenes"].is_array())
        throw std::runtime_error(assets + "/build.json: no scene list");
    std::filesystem::create_directories(dir);
    struct Row {
        std::string name;
        bool solved;
        size_t shots;
        double grid;
    };
    std::vector<Row> rows;
    auto progress = o.progress;
    for (size_t i = 1; i < build["scenes"].size(); ++i) {
        std::string name = build["scenes"][i].value("name", "");
        if (name == "MainMenu") break;
        o.level = name;
        solver::Result r = solver::solve(o);
        writeScript(r, dir + "/" + name + ".solution.json");
        rows.push_back({name, r.solved, r.best.size(), r.gridWinFraction});
        std::cout << name << ": " << (r.solved ? "won in " + std::to_string(r.best.size()) + " shot(s)" : std::string("no win"))
                  << "; one shot wins " << solver::detail::fixed(100 * r.gridWinFraction, 2) << "% of the grid, "
                  << solver::detail::fixed(100 * r.winFraction, 2) << "% of the shots searched" << std::endl;
    }
    // Harder: more shots needed, then a smaller share of the grid won by one shot.
    auto harder = [](const Row& a, const Row& b) {
        size_t sa = a.solved ? a.shots : 99, sb = b.solved ? b.shots : 99;
        return sa != sb ? sa > sb : a.grid < b.grid;
    };
    int unsolved = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        unsolved += !rows[i].solved;
        if (i > 0 && harder(rows[i - 1], rows[i]))
            std::cout << "Difficulty falls: " << rows[i].name << " is easier than " << rows[i - 1].name << "\n";
    }
    return unsolved ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--check") return solver::checkLevels(argc, argv);
    solver::Options o;
    std::string out, plot, settingsFile;
    bool quiet = false, all = false;
    try {
        std::vector<std::string> args(argv + 1, argv + argc);
        for (size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            auto value = [&]() -> std::string {
                if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
                return args[++i];
            };
            if (a == "--help" || a == "-h") {
                std::cout << kUsage;
                return 0;
            } else if (a == "--out") out = value();
            else if (a == "--plot") plot = value();
            else if (a == "--settings") settingsFile = value();
            else if (a == "--quiet") quiet = true;
            else if (a == "--all") all = true;
            else if (a == "--first-kind") o.allKinds = false;
            else if (a == "--workers") o.workers = static_cast<int>(number(a, value()));
            else if (a == "--angle-step") o.angleStep = static_cast<float>(number(a, value()));
            else if (a == "--strength-step") o.strengthStep = static_cast<float>(number(a, value()));
            else if (a == "--refine") o.refine = static_cast<int>(number(a, value()));
            else if (a == "--angles") {
                std::string v = value();
                size_t colon = v.find(':');
                if (colon == std::string::npos) throw std::invalid_argument("--angles: MIN:MAX, got " + v);
                o.angleMin = static_cast<float>(number(a, v.substr(0, colon)));
                o.angleMax = static_cast<float>(number(a, v.substr(colon + 1)));
                if (!(o.angleMin < o.angleMax)) throw std::invalid_argument("--angles: MIN must be below MAX");
            } else if (a == "--fire-at") o.timing.firstShotAt = number(a, value());
            else if (a == "--gap") o.timing.shotGap = number(a, value());
            else if (a == "--cut-gap") o.timing.cutGap = number(a, value());
            else if (a == "--drag") o.timing.dragSeconds = number(a, value());
            else if (a == "--flight") o.timing.flightSeconds = number(a, value());
            else if (a == "--seed") o.seed = static_cast<uint64_t>(number(a, value()));
            else if (a == "--max-shots") o.maxShots = static_cast<int>(number(a, value()));
            else if (a == "--beam") o.beamWidth = static_cast<int>(number(a, value()));
            else if (a == "--beam-angle-step") o.beamAngleStep = static_cast<float>(number(a, value()));
            else if (a == "--beam-strength-step") o.beamStrengthStep = static_cast<float>(number(a, value()));
            else if (a == "--budget") o.budget = static_cast<long>(number(a, value()));
            else if (!a.empty() && a[0] == '-') throw std::invalid_argument("unknown argument: " + a);
            else if (o.level.empty()) o.level = a;
            else throw std::invalid_argument("one level at a time: " + a);
        }
        if (o.level.empty() == !all) throw std::invalid_argument(all ? "--all takes no level" : "no level given");
        if (all && !plot.empty()) throw std::invalid_argument("--plot draws one level: not with --all");
        if (o.workers < 0 || o.refine < 1 || o.beamWidth < 1 || o.budget < 0 || o.maxShots < 0 ||
            o.maxShots > solver::kMaxShots)
            throw std::invalid_argument("--workers, --refine, --beam, --budget and --max-shots (up to " +
                                        std::to_string(solver::kMaxShots) + ") take sensible counts");
        // The drag needs at least two frames (press and release), the HUD click before it a few more.
        if (o.timing.dragSeconds < 0.05 || o.timing.firstShotAt < 0.3 || o.timing.shotGap < o.timing.dragSeconds + 0.3 ||
            o.timing.cutGap < o.timing.dragSeconds + 0.05 || o.timing.cutGap > 600 ||
            o.timing.flightSeconds <= 0 || o.timing.firstShotAt > 600 || o.timing.shotGap > 600 || o.timing.flightSeconds > 600)
            throw std::invalid_argument("timing: --fire-at >= 0.3, --drag >= 0.05, --gap >= drag + 0.3, --flight > 0 (all <= 600)");
        if (o.angleStep < 0.05f || o.strengthStep < 0.005f || o.beamAngleStep < 0.05f || o.beamStrengthStep < 0.005f)
            throw std::invalid_argument("grid steps: angles >= 0.05 deg, strengths >= 0.005");
    } catch (const std::exception& e) {
        std::cerr << "quiver-solve: " << e.what() << "\n" << kUsage;
        return 2;
    }

    // Workers keep everything in memory; a private data folder keeps the player's own untouched.
    std::string dataDir = (std::filesystem::temp_directory_path() / ("quiver-solve-" + std::to_string(::getpid()))).string();
    int status = 0;
    try {
        solver::setUpProcess(settingsFile, dataDir);
        if (!quiet) o.progress = [](const std::string& line) { std::cerr << line << std::endl; };

        if (!all) {
            solver::Result r = solver::solve(o);
            std::cout << solver::describe(r);
            if (out.empty()) out = r.level.name + ".solution.json";
            writeScript(r, out);
            std::cout << "Wrote " << out << " (replay: quiver --headless --scene " << o.level << " --input " << out
                      << " --seed " << o.seed << ")\n";
            if (!plot.empty()) {
                std::string err;
                if (!solver::savePlot(r, plot, err)) throw std::runtime_error("plot: " + err);
                std::cout << "Wrote " << plot << "\n";
            }
            status = r.solved ? 0 : 1;
        } else {
            status = solveAll(o, out.empty() ? std::string(".") : out);
        }
    } catch (const std::exception& e) {
        std::cerr << "quiver-solve: " << e.what() << "\n";
        status = 2;
    }
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
    return status;
}

#pragma once
// A level solver on the headless engine: every first shot over angle x strength (a grid, then a finer
// grid around the winning cells), then a beam search over shot sequences for levels that one shot
// does not win. Shots run on worker threads, every attempt on an engine of its own (WorkerPool.h).
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace solver {

// What the bow shoots (the HUD buttons that select it are in kSelectButtons), or a swipe that cuts a
// rope or chain (too short to shoot).
enum class Kind : int32_t { Arrow = 0, Balloon = 1, Bomb = 2, Cut = 3 };
const char* kindName(Kind k);

// One action: a release of the bow, with the drag's direction (degrees counter-clockwise from +x, as
// the player drags) and its strength (0.2 at 2 world units of drag up to 1 at 6); or a cut, a swipe
// through a point across a line at `angle` degrees.
struct Shot {
    Kind kind = Kind::Arrow;
    float angle = 0;
    float strength = 1;
    float cutX = 0, cutY = 0;
};

// Where a swipe can part a rope: a link's centre and the rope's direction there.
struct CutPlace {
    float x = 0, y = 0, angle = 0;
};
constexpr int kMaxCutPlaces = 12;

// When shots are made, in seconds since the level started.
struct Timing {
    double firstShotAt = 1.0;   // the first drag starts here
    double shotGap = 4.0;       // between the starts of two drags of a sequence
    double cutGap = 0.5;        // from a cut to the next action (what the cut lets go is on its way)
    double dragSeconds = 0.1;   // press to release
    double flightSeconds = 6.0; // the last shot is followed at most this long (less when all is still)
};

// The level as a worker saw it one frame after it loaded.
struct LevelInfo {
    std::string assetsDir; // the assets folder it was loaded from ("" the default one)
    std::string scene; // as given: build-list name or scene file
    std::string name;  // the loaded scene's name
    int buildIndex = -1;
    double archerX = 0, archerY = 0; // drags start here (world units)
    bool facingLeft = false;        // such a bow only shoots between 120 and 180 degrees
    int ammo[3] = {0, 0, 0};        // arrows, balloons, bombs
    int enemies = 0;
    Kind firstKind = Kind::Arrow; // what the HUD selects at the start
    std::vector<CutPlace> cuts;   // between the links of each rope or chain (at most kMaxCutPlaces)
};

// How one simulated attempt ended.
struct Outcome {
    bool won = false;      // the won panel is on its way (or showing)
    bool lost = false;     // the attempt is over (a friend was hit or the ammunition ran out)
    bool crashed = false;  // the worker died or failed on this attempt
    int32_t enemiesLeft = 0;
    // How far the level's own moving bodies have gone from where they were at the start (each one
    // destroyed counts 1): tells a shot that changed the scene (a cut rope, a fallen ball) from a miss.
    float disturbance = 0;
    double decidedAt = 0; // seconds since the level started when the attempt was decided or stopped
    long long frames = 0; // frames simulated
};

struct Options {
    std::string level;       // build-list name (or position) or scene file, as `quiver --scene` takes
    std::string assetsDir;   // "" : QUIVER_ASSETS or the source tree's, as `quiver` picks
    // Worker threads; 0: one per core.
    int workers = 0;
    float angleStep = 2.0f;  // coarse grid, degrees
    float strengthStep = 0.1f; // coarse grid, strength
    int refine = 4;          // each coarse cell next to a win is searched at 1/refine of its size
    // The searched angles; empty range (min >= max): the whole range the bow allows.
    float angleMin = 0, angleMax = 0;
    bool allKinds = true;    // first shots of every kind the level grants (else the HUD's first)
    Timing timing;
    uint64_t seed = 1;       // as `quiver --seed`
    // Sequences: searched when no first shot wins.
    int maxShots = 0;        // 0: the level's ammunition (at most kMaxShots)
    int beamWidth = 6;
    float beamAngleStep = 2.0f;
    float beamStrengthStep = 0.2f;
    long budget = 8000;      // simulated sequences at most
    // Called with a line of progress now and then (may be empty).
    std::function<void(const std::string&)> progress;
};

constexpr int kMaxShots = 12;

// A connected set of winning first shots, as the ranges it spans.
struct Region {
    Kind kind = Kind::Arrow;
    float angleMin = 0, angleMax = 0, strengthMin = 0, strengthMax = 0;
    int shots = 0; // winning lattice points in it
};

// The first-shot lattice of one kind: the coarse grid every `refine`-th point, refined cells in full.
struct ShotMap {
    enum Cell : int8_t { Unsearched = 0, Miss = 1, Win = 2, Lost = 3, Crashed = 4 };
    Kind kind = Kind::Arrow;
    float angleMin = 0, angleStep = 0, strengthMin = 0, strengthStep = 0; // lattice, not coarse, steps
    int angles = 0, strengths = 0;
    int coarseEvery = 1;       // the coarse grid is every this many lattice points
    std::vector<int8_t> cells; // angles x strengths, angle-major
    int8_t at(int a, int s) const { return cells[static_cast<size_t>(a) * strengths + s]; }
    float angle(int a) const { return angleMin + angleStep * a; }
    float strength(int s) const { return strengthMin + strengthStep * s; }
};

struct Result {
    LevelInfo level;
    bool solved = false;
    std::vector<Shot> best;  // the best sequence found (a single shot when one wins)
    Outcome bestOutcome;     // of the best sequence replayed on a fresh engine
    nlohmann::json script;   // the best sequence as a scripted-input file
    Timing timing;           // the timing the best sequence was found with (its script uses it)
    std::vector<ShotMap> maps;
    std::vector<Region> regions; // largest first
    long firstShots = 0, firstShotWins = 0, crashedShots = 0;
    long long firstShotFrames = 0; // frames simulated for the first shots
    // Difficulty figures: the share of searched first shots that win, and the share of the whole
    // angle x strength range that wins (coarse grid points; refinement does not bias it).
    double winFraction = 0;
    double gridWinFraction = 0;
    long sequences = 0;    // shot sequences simulated by the beam search
    double seconds = 0;    // wall-clock time of the search
    int workers = 0;       // worker threads
};

// Loads the settings as `quiver` does (assets/settings.json, QUIVER_SETTING_ overrides, then
// `settingsFile` when given) for every engine the solver makes, and marks the process headless: for
// programs that run no game of their own (quiver-solve, its tests and benchmark). Without it the
// solver's engines take the settings of the engine running on the calling thread. Throws on a bad
// settings file. Call it before any search starts.
// `dataDir`, when given, is the data folder of every engine the solver makes (default: the engine's
// own default).
void setUpProcess(const std::string& settingsFile = {}, const std::string& dataDir = {});

// Runs the search on `workers` threads (0: one per core), every attempt on an engine of its own
// whose preferences stay in memory (the player's store is never touched). Throws
// std::runtime_error (bad level data) with a clear message.
Result solve(const Options& o);

// A coarse search for when one win is all that is needed: 2 degrees x 0.2 of strength, cells next
// to a win at half that, a beam of 3, 3000 sequences at most.
Options coarseOptions(const std::string& level);

// A winning scripted input for a level (a coarse search), or nothing when the search finds none.
std::optional<nlohmann::json> findWinningInput(const std::string& assetsDir, const std::string& level);

// When action `i` of a sequence starts, in seconds since the level started.
double actionTime(const std::vector<Shot>& shots, size_t i, const Timing& t);

// The scripted-input file of a sequence (what `quiver --input` replays).
nlohmann::json toScript(const LevelInfo& level, const std::vector<Shot>& shots, const Timing& t);

// The report printed by quiver-solve: regions, difficulty, best sequence.
std::string describe(const Result& r);

// A PNG of each kind's first-shot map over angle x strength (win, miss, friend hit, not searched).
bool savePlot(const Result& r, const std::string& path, std::string& error);

// Shots of the bow in a sequence (cuts are free).
int bowShots(const std::vector<Shot>& seq);
// What a campaign check keeps of a search: solved, bow shots and actions of the best sequence, grid
// share, the lattice steps and every winning first shot as runs [kind, strength, first angle, last
// angle] of the lattice.
nlohmann::json mapFigures(const Result& r);

// One action of a winning line, put in turn at every point of an even grid with the rest of the line
// kept: the bow's drag at every angle the bow allows x every strength, a swipe at every place a rope
// can be cut. The line's own action counts among them (it wins), so no share is 0.
struct ActionShare {
    size_t event = 0; // its place in the scripted input
    bool cut = false;
    long wins = 0, tried = 0;
    double share() const { return double(wins + 1) / double(tried + 1); }
    // A shot of the bow turned by half-degrees either way (its strength kept, up to 20 degrees): the
    // winning angles around its own, as offsets from it.
    double windowLo = 0, windowHi = 0;
    double window() const { return windowHi - windowLo; }
    std::vector<Shot> won; // the grid points that win (angle and strength; a swipe: its place)
};

// How hard a winning line is for a hand.
struct LineFigures {
    bool wins = false; // the line as it stands wins (else the shares tell what would)
    std::vector<ActionShare> actions;
    long attempts = 0;
    double seconds = 0;
    // The aim the line takes, in bits: the sum over its actions of log2(1 / share), i.e. log2 of how
    // many tries a hand aiming each action at random needs for one win. Every action adds to it and a
    // narrow window adds more than a wide one.
    double difficulty() const;
};

// Measures a winning line (a scripted input, played on its own times) of `o.level` over a grid of
// `angleStep` degrees x `strengthStep` of strength, on `o.workers` workers.
LineFigures measureLine(const Options& o, const nlohmann::json& script, float angleStep = 1.0f,
                        float strengthStep = 0.1f);
// What a campaign check keeps of it: the input measured, each action's share, the difficulty.
nlohmann::json lineFigures(const LineFigures& f, const nlohmann::json& script);
// A bar per level of its difficulty, coloured by world of `perWorld` levels.
bool saveDifficultyPlot(const std::vector<std::pair<std::string, double>>& levels, int perWorld,
                        const std::string& path, std::string& error);

} // namespace solver

/*
 * Searches a level for a winning input by playing candidate shots on a pool of workers. solveOnce
 * reads the level, then Solve::firstShots plays a coarse grid of single shots, refines around wins
 * and replays the safest; if none is confirmed, Solve::sequences grows longer sequences with a
 * beam search. Search keeps the maps and outcomes that both stages read, and results collect in
 * one Result. toScript turns shots into the input events that are played and returned. measureLine
 * works the other way round: it varies the drags of a given script to see how precise each must
 * be. setUpProcess has to run before workers start.
 */
#include "Solver.h"
#include "base/Assets.h"

#include "Format.h"
#include "WorkerPool.h"
#include "engine/Platform.h"
#include "engine/Settings.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace solver {

using detail::fixed;
using detail::WorkerPool;

namespace {
// Indexed by the number of a Kind, as LevelInfo::ammo is, so the order must stay arrow, balloon,
// bomb. Cuts have no button and must not be looked up here.
constexpr const char* kSelectButtons[] = {"Canvas/HUD/ArrowButton", "Canvas/HUD/BaloonButton",
                                          "Canvas/HUD/BombButton"};
// The strengths that both the first-shot lattice and measureLine cover. toScript turns the lower
// end into a drag of 1 + 5 * 0.2 = 2 units, the length from which isBowDrag counts a drag as a
// shot.
constexpr float kMinStrength = 0.2f, kMaxStrength = 1.0f;

double round4(double v) { return std::round(v * 1e4) / 1e4; }

void say(const Options& o, const std::string& line) {
    if (o.progress) o.progress(line);
}

// Points on [lo, hi] every `step`, both ends included when the step divides the range.
int pointsOn(float lo, float hi, float step) {
    // The small addition makes up for float error: (1.0 - 0.2) / 0.2 may come out just under 4,
    // and without it the last of the 5 points would be lost. A range shorter than a step still
    // gives one point.
    return std::max(1, static_cast<int>(std::floor((hi - lo) / step + 1e-4)) + 1);
}

// ------------------------------------------------------------------ first shots

struct Search {
    // The options, pool and level are only referenced, so they must outlive the search.
    const Options& o;
    WorkerPool& pool;
    const LevelInfo& level;
    // `r` is the number of lattice steps in one coarse step: coarse point i lies at lattice index
    // i * r.
    int coarseAngles = 0, coarseStrengths = 0, r = 1;
    std::vector<ShotMap> maps;
    // Laid out like ShotMap::cells, at angle * strengths + strength. A point not played yet holds
    // a default Outcome, so check its cell before trusting the entry.
    std::vector<std::vector<Outcome>> outcomes; // per map, per lattice point
    long searched = 0, wins = 0;
    long long frames = 0;

    Search(const Options& opts, WorkerPool& p, const LevelInfo& l) : o(opts), pool(p), level(l) {}

    Shot shotAt(const ShotMap& m, int a, int s) const { return {m.kind, m.angle(a), m.strength(s)}; }

    // Plays every listed lattice point (map, angle, strength) and stores the outcomes.
    void play(const std::vector<std::array<int, 3>>& points) {
        // Each point becomes a sequence of one shot. Results are matched by position, so res[i]
        // has to belong to points[i].
        std::vector<std::vector<Shot>> seqs;
        seqs.reserve(points.size());
        for (auto& p : points)
            seqs.push_back({shotAt(maps[p[0]], p[1], p[2])});
        std::vector<Outcome> res = pool.run(seqs);
        for (size_t i = 0; i < points.size(); ++i) {
            auto& [mi, a, s] = points[i];
            ShotMap& m = maps[mi];
            const Outcome& out = res[i];
            outcomes[mi][static_cast<size_t>(a) * m.strengths + s] = out;
            // The order of the tests decides the cell: a crash hides whatever else the outcome
            // says, and a win goes before a loss.
            m.cells[static_cast<size_t>(a) * m.strengths + s] = out.crashed ? ShotMap::Crashed
                                                                : out.won   ? ShotMap::Win
                                                                : out.lost  ? ShotMap::Lost
                                                                            : ShotMap::Miss;
            ++searched;
            frames += out.frames;
            if (out.won) ++wins;
        }
    }

    void buildMaps(float aMin, float aMax, const std::vector<Kind>& kinds) {
        // A refine option below 1 counts as 1, which makes the lattice the same as the coarse
        // grid.
        r = std::max(1, o.refine);
        coarseAngles = pointsOn(aMin, aMax, o.angleStep);
        coarseStrengths = pointsOn(kMinStrength, kMaxStrength, o.strengthStep);
        for (Kind k : kinds) {
            ShotMap m;
            m.kind = k;
            m.angleMin = aMin;
            m.angleStep = o.angleStep / static_cast<float>(r);
            m.strengthMin = kMinStrength;
            m.strengthStep = o.strengthStep / static_cast<float>(r);
            // The lattice begins and ends on coarse points. With 5 coarse strengths and r = 2 it
            // has (5 - 1) * 2 + 1 = 9, and coarse point 4 is lattice point 8, the last one.
            m.angles = (coarseAngles - 1) * r + 1;
            m.strengths = (coarseStrengths - 1) * r + 1;
            m.coarseEvery = r;
            m.cells.assign(static_cast<size_t>(m.angles) * m.strengths, ShotMap::Unsearched);
            maps.push_back(std::move(m));
            // The size is read from maps.back() because `m` has just been moved from.
            outcomes.emplace_back(maps.back().cells.size());
        }
    }

    void coarse() {
        std::vector<std::array<int, 3>> pts;
        for (int mi = 0; mi < static_cast<int>(maps.size()); ++mi)
            for (int a = 0; a < coarseAngles; ++a)
                for (int s = 0; s < coarseStrengths; ++s)
                    pts.push_back({mi, a * r, s * r});
        // Coarse points are played in one batch, so the pool can spread all kinds over its
        // workers.
        play(pts);
    }

    // A coarse cell (between coarse points ca..ca+1, cs..cs+1) with a win anywhere on its closed box.
    bool cellTouchesWin(const ShotMap& m, int ca, int cs) const {
        // The upper bounds are clamped for a grid with a single coarse point on an axis: its only
        // cell then spans just index 0.
        for (int a = ca * r; a <= std::min(m.angles - 1, (ca + 1) * r); ++a)
            for (int s = cs * r; s <= std::min(m.strengths - 1, (cs + 1) * r); ++s)
                if (m.at(a, s) == ShotMap::Win) return true;
        return false;
    }

    // Searches whole cells next to wins, and the cells next to them that the new wins touch, until no
    // cell is left; `seed` cells (near misses) are searched first.
    void refine(std::set<std::array<int, 3>> cells) {
        // With r = 1 there are no lattice points between the coarse ones, so nothing is left to
        // refine.
        if (r <= 1) return;
        std::set<std::array<int, 3>> done;
        // At least one cell per axis, so that a grid only one point wide can still be refined
        // along the other axis.
        const int cellsA = std::max(1, coarseAngles - 1), cellsS = std::max(1, coarseStrengths - 1);
        while (true) {
            // The whole map is scanned again in every pass, because wins found by the last pass
            // can lie on the border of cells that were not touched before.
            for (int mi = 0; mi < static_cast<int>(maps.size()); ++mi)
                for (int ca = 0; ca < cellsA; ++ca)
                    for (int cs = 0; cs < cellsS; ++cs)
                        if (!done.count({mi, ca, cs}) && cellTouchesWin(maps[mi], ca, cs)) cells.insert({mi, ca, cs});
            for (auto& c : done)
                cells.erase(c);
            if (cells.empty()) return;
            std::vector<std::array<int, 3>> pts;
            for (auto& [mi, ca, cs] : cells) {
                const ShotMap& m = maps[mi];
                // Takes the closed box of the cell, borders included, but leaves out points
                // already played, such as its coarse corners.
                for (int a = ca * r; a <= std::min(m.angles - 1, (ca + 1) * r); ++a)
                    for (int s = cs * r; s <= std::min(m.strengths - 1, (cs + 1) * r); ++s)
                        if (m.at(a, s) == ShotMap::Unsearched) pts.push_back({mi, a, s});
                // A cell is done as soon as its points are listed, whether or not they win. No
                // cell is taken twice, so the loop ends at the latest when all cells are done.
                done.insert({mi, ca, cs});
            }
            cells.clear();
            say(o, "refining: " + std::to_string(pts.size()) + " more first shots");
            play(pts);
        }
    }

    // With no win on the coarse grid: the cells around the shots that took the most enemies down.
    std::set<std::array<int, 3>> nearMisses(size_t count) const {
        struct P {
            int mi, a, s, left;
        };
        std::vector<P> ps;
        // Only coarse points are visited, since at this stage the others have no outcome of their
        // own.
        for (int mi = 0; mi < static_cast<int>(maps.size()); ++mi)
            for (int a = 0; a < maps[mi].angles; a += r)
                for (int s = 0; s < maps[mi].strengths; s += r) {
                    const Outcome& out = outcomes[mi][static_cast<size_t>(a) * maps[mi].strengths + s];
                    // A near miss must have taken down at least one enemy without losing or
                    // crashing. A shot that changed nothing gives no hint where to look closer.
                    if (!out.lost && !out.crashed && out.enemiesLeft < level.enemies) ps.push_back({mi, a, s, out.enemiesLeft});
                }
        // The sort is stable, so equal shots stay in lattice order and the same outcomes give the
        // same choice.
        std::stable_sort(ps.begin(), ps.end(), [](const P& x, const P& y) { return x.left < y.left; });
        std::set<std::array<int, 3>> cells;
        const int cellsA = std::max(1, coarseAngles - 1), cellsS = std::max(1, coarseStrengths - 1);
        for (size_t i = 0; i < std::min(count, ps.size()); ++i)
            for (int da = -1; da <= 0; ++da)
                for (int ds = -1; ds <= 0; ++ds) {
                    // The up to four cells that have this point as a corner. With r = 2, point (4,
                    // 2) is coarse point (2, 1) and gives cells (1, 0), (1, 1), (2, 0) and (2, 1).
                    // Those beyond the grid are dropped.
                    int ca = ps[i].a / r + da, cs = ps[i].s / r + ds;
                    if (ca >= 0 && cs >= 0 && ca < cellsA && cs < cellsS) cells.insert({ps[i].mi, ca, cs});
                }
        return cells;
    }
};

// Connected (8-neighbour) sets of winning lattice points.
std::vector<Region> regionsOf(const ShotMap& m) {
    std::vector<Region> out;
    // Shared by all the fills below, so a winning point belongs to exactly one region.
    std::vector<char> seen(m.cells.size(), 0);
    for (int a0 = 0; a0 < m.angles; ++a0)
        for (int s0 = 0; s0 < m.strengths; ++s0) {
            size_t i0 = static_cast<size_t>(a0) * m.strengths + s0;
            if (seen[i0] || m.cells[i0] != ShotMap::Win) continue;
            // Starts as a box around one point with a count of 0; the loop counts every point it
            // takes off the queue, this one included. The box holds the extremes only, so points
            // inside it may still miss.
            Region g{m.kind, m.angle(a0), m.angle(a0), m.strength(s0), m.strength(s0), 0};
            std::deque<std::pair<int, int>> q{{a0, s0}};
            seen[i0] = 1;
            while (!q.empty()) {
                auto [a, s] = q.front();
                q.pop_front();
                ++g.shots;
                g.angleMin = std::min(g.angleMin, m.angle(a));
                g.angleMax = std::max(g.angleMax, m.angle(a));
                g.strengthMin = std::min(g.strengthMin, m.strength(s));
                g.strengthMax = std::max(g.strengthMax, m.strength(s));
                for (int da = -1; da <= 1; ++da)
                    for (int ds = -1; ds <= 1; ++ds) {
                        int na = a + da, ns = s + ds;
                        if (na < 0 || ns < 0 || na >= m.angles || ns >= m.strengths) continue;
                        size_t ni = static_cast<size_t>(na) * m.strengths + ns;
                        if (seen[ni] || m.cells[ni] != ShotMap::Win) continue;
                        // Marked when queued, not when taken out: otherwise a point with several
                        // winning neighbours would be queued and counted more than once.
                        seen[ni] = 1;
                        q.push_back({na, ns});
                    }
            }
            out.push_back(g);
        }
    return out;
}

// Winning lattice points, the safest first: farthest (in lattice steps) from any point that is not a
// searched win, so a small change in the aim still wins.
std::vector<Shot> safestWins(const ShotMap& m, size_t count) {
    // -1 means not reached yet. The points queued first are those that don't win and the wins on
    // the border, and the spread below works inwards from them.
    std::vector<int> dist(m.cells.size(), -1);
    std::deque<std::pair<int, int>> q;
    for (int a = 0; a < m.angles; ++a)
        for (int s = 0; s < m.strengths; ++s) {
            size_t i = static_cast<size_t>(a) * m.strengths + s;
            bool edge = a == 0 || a == m.angles - 1 || s == 0 || s == m.strengths - 1;
            // Unsearched counts as not winning here, so a win beside a point nobody played is not
            // taken for a safe one.
            if (m.cells[i] != ShotMap::Win) {
                dist[i] = 0;
                q.push_back({a, s});
            } else if (edge) {
                dist[i] = 1; // beyond the lattice is unknown
                q.push_back({a, s});
            }
        }
    while (!q.empty()) {
        auto [a, s] = q.front();
        q.pop_front();
        int d = dist[static_cast<size_t>(a) * m.strengths + s];
        for (int da = -1; da <= 1; ++da)
            for (int ds = -1; ds <= 1; ++ds) {
                int na = a + da, ns = s + ds;
                if (na < 0 || ns < 0 || na >= m.angles || ns >= m.strengths) continue;
                size_t ni = static_cast<size_t>(na) * m.strengths + ns;
                // The first value a point gets stays, so each point is queued once and the spread
                // ends.
                if (dist[ni] >= 0) continue;
                dist[ni] = d + 1;
                q.push_back({na, ns});
            }
    }
    std::vector<std::pair<int, Shot>> wins;
    for (int a = 0; a < m.angles; ++a)
        for (int s = 0; s < m.strengths; ++s)
            if (m.at(a, s) == ShotMap::Win)
                wins.push_back({dist[static_cast<size_t>(a) * m.strengths + s], {m.kind, m.angle(a), m.strength(s)}});
    // Largest distance first. Ties keep lattice order, lower angles before higher ones, which
    // keeps the choice repeatable.
    std::stable_sort(wins.begin(), wins.end(), [](auto& x, auto& y) { return x.first > y.first; });
    std::vector<Shot> out;
    for (size_t i = 0; i < std::min(count, wins.size()); ++i)
        out.push_back(wins[i].second);
    return out;
}

// ------------------------------------------------------------------ sequences

struct State {
    // The actions played from the level's start. pickBeam looks at the last one, so a State must
    // hold at least one.
    std::vector<Shot> shots;
    Outcome outcome;
};

// Whether `next` may follow `seq`: ammunition left of its kind; a cut place cut only once.
bool allowed(const LevelInfo& l, const std::vector<Shot>& seq, const Shot& next) {
    if (next.kind == Kind::Cut)
        return std::none_of(seq.begin(), seq.end(), [&](const Shot& s) {
            // Exact comparison works because cutAt copies the coordinates of the same CutPlace
            // each time; nothing is computed in between.
            return s.kind == Kind::Cut && s.cutX == next.cutX && s.cutY == next.cutY;
        });
    int used = 0;
    for (const Shot& s : seq)
        used += s.kind == next.kind;
    // Each kind has its own supply: with 2 arrows and 1 bomb, arrow, bomb, arrow is allowed, but a
    // third arrow or second bomb is not. `next` must not be a cut here, as cuts have no
    // ammunition.
    return used < l.ammo[static_cast<int>(next.kind)];
}

// The angle is that of the rope itself; toScript adds the 90 degrees that make the swipe cross it.
// Strength has no meaning for a cut and stays 0.
Shot cutAt(const CutPlace& c) { return {Kind::Cut, c.angle, 0, c.x, c.y}; }

// The best `width` states, fewest enemies left first, no two whose last shots are close.
std::vector<State> pickBeam(std::vector<State> all, size_t width, float angleGap, float strengthGap) {
    // A lost or crashed attempt can't be continued, so it never takes a place in the beam.
    all.erase(std::remove_if(all.begin(), all.end(), [](const State& s) { return s.outcome.lost || s.outcome.crashed; }),
              all.end());
    // Fewest enemies left, then the attempt that changed the level most (it opened a way).
    std::stable_sort(all.begin(), all.end(), [](const State& x, const State& y) {
        if (x.outcome.enemiesLeft != y.outcome.enemiesLeft) return x.outcome.enemiesLeft < y.outcome.enemiesLeft;
        return x.outcome.disturbance > y.outcome.disturbance;
    });
    std::vector<State> beam;
    // The last place goes to the state that changed the level most: opening a way can matter more
    // than a kill made first.
    if (width >= 3 && !all.empty()) {
        // Below a width of 3 this step is skipped and the places go by the sorted order alone.
        auto most = std::max_element(all.begin(), all.end(), [](const State& x, const State& y) {
            return x.outcome.disturbance < y.outcome.disturbance;
        });
        if (most != all.begin()) {
            State keep = *most;
            all.erase(most);
            // At index width - 1 at most width - 1 states come before it, so the loop below still
            // has a place when it gets there. It can yet be turned down as too close to one
            // already kept. With a width of 3 it goes to index 2.
            all.insert(all.begin() + std::min<size_t>(width - 1, all.size()), std::move(keep));
        }
    }
    for (const State& s : all) {
        if (beam.size() >= width) break;
        bool close = std::any_of(beam.begin(), beam.end(), [&](const State& b) {
            const Shot &x = b.shots.back(), &y = s.shots.back();
            // States that differ in enemies left are never merged, however alike their last shots
            // are.
            if (b.outcome.enemiesLeft != s.outcome.enemiesLeft) return false;
            // The same end to the same moment: the last shot did what one already kept did.
            if (b.shots.size() > 1 && b.outcome.decidedAt == s.outcome.decidedAt &&
                std::abs(b.outcome.disturbance - s.outcome.disturbance) < 1e-3f * (1 + b.outcome.disturbance))
                return true;
            // Both gaps must be undercut for two shots of a kind to count as close. Gaps of 0, as
            // fewestLeft passes, switch this test off.
            return x.kind == y.kind && std::abs(x.angle - y.angle) < angleGap && std::abs(x.strength - y.strength) < strengthGap;
        });
        if (!close) beam.push_back(s);
    }
    return beam;
}

} // namespace

// These names are printed in the report and plot titles and stored by mapFigures, so a change here
// also changes that data.
const char* kindName(Kind k) {
    switch (k) {
    case Kind::Arrow:
        return "arrow";
    case Kind::Balloon:
        return "balloon";
    case Kind::Bomb:
        return "bomb";
    case Kind::Cut:
        return "cut";
    }
    return "?";
}

// The gap added depends on the action before, not on the one that starts: for arrow, cut, arrow
// the third begins at firstShotAt + shotGap + cutGap. The simulation uses the same function to
// find the last release, so script and end of play agree.
double actionTime(const std::vector<Shot>& shots, size_t i, const Timing& t) {
    double at = t.firstShotAt;
    for (size_t k = 0; k < i && k < shots.size(); ++k)
        at += shots[k].kind == Kind::Cut ? t.cutGap : t.shotGap;
    return at;
}

nlohmann::json toScript(const LevelInfo& level, const std::vector<Shot>& shots, const Timing& t) {
    nlohmann::json doc = nlohmann::json::array();
    // Tracks the weapon in hand, so a button is clicked only on a change. Cuts leave it as it is:
    // arrow, cut, arrow needs no click on a level that starts with arrows.
    Kind selected = level.firstKind;
    for (size_t i = 0; i < shots.size(); ++i) {
        const Shot& s = shots[i];
        double at = actionTime(shots, i, t);
        if (s.kind == Kind::Cut) {
            // 1.6 units across the rope: a swipe, too short for the bow to shoot.
            double rad = (static_cast<double>(s.angle) + 90.0) * M_PI / 180.0;
            // Half the swipe lies on each side of the cut place. A level rope (angle 0) gives dx =
            // 0 and dy = 0.8, so the swipe goes straight up from 0.8 below to 0.8 above.
            double dx = 0.8 * std::cos(rad), dy = 0.8 * std::sin(rad);
            nlohmann::json from = {round4(s.cutX - dx), round4(s.cutY - dy)}, to = {round4(s.cutX + dx), round4(s.cutY + dy)};
            doc.push_back({{"t", at}, {"drag", {{"from", from}, {"to", to}, {"duration", t.dragSeconds}}}});
            continue;
        }
        if (s.kind != selected) {
            // The HUD button takes a press and a release, both before the drag begins.
            doc.push_back({{"t", std::max(0.0, at - 0.25)}, {"click", kSelectButtons[static_cast<int>(s.kind)]}});
            selected = s.kind;
        }
        // Strength sets the length of the drag: 0.2 gives 2 units, 1.0 gives 6. Values outside 0
        // to 1 are clamped.
        double length = 1.0 + 5.0 * std::clamp(static_cast<double>(s.strength), 0.0, 1.0);
        double rad = static_cast<double>(s.angle) * M_PI / 180.0;
        nlohmann::json from = {level.archerX, level.archerY};
        // The angle is the direction of the drag from the bow, counter-clockwise from the positive
        // x axis. Rounding to four decimals keeps the script short, and as the simulation plays
        // this same script, what wins there wins with the stored numbers.
        nlohmann::json to = {round4(level.archerX + length * std::cos(rad)), round4(level.archerY + length * std::sin(rad))};
        doc.push_back({{"t", at}, {"drag", {{"from", from}, {"to", to}, {"duration", t.dragSeconds}}}});
    }
    return doc;
}

namespace {
// Loaded once, before any worker starts; read-only after.
std::optional<nlohmann::json> g_processSettings;
std::string g_processDataDir;
} // namespace

// The order gives precedence: settings.json first, the environment on top of it, and the optional
// extra file merged last. Call it before any pool is made, since startLevel reads the data folder
// without a lock.
void setUpProcess(const std::string& settingsFile, const std::string& dataDir) {
    eng::Settings s;
    s.loadFile(quiver::assetPath("settings.json"));
    s.applyEnvironment();
    if (!settingsFile.empty()) s.mergeFile(settingsFile);
    g_processSettings = s.root();
    g_processDataDir = dataDir;
    eng::platform::setHeadless(true);
}

namespace detail {
const nlohmann::json* processSettings() { return g_processSettings ? &*g_processSettings : nullptr; }
const std::string& processDataDir() { return g_processDataDir; }
} // namespace detail

namespace {

// The first-shot angles searched: the options' range, else the half of the circle the bow faces
// (facing right: the whole circle, each direction once).
std::pair<float, float> angleRange(const Options& o, const LevelInfo& level) {
    // Equal or reversed limits mean that no range was given.
    if (o.angleMin < o.angleMax) return {o.angleMin, o.angleMax};
    if (level.facingLeft) return {120, 180};
    // -180 and 180 are the same direction, so the range stops one step short: with a step of 2 it
    // runs from -180 to 178, which is 180 angles.
    return {-180, 180 - o.angleStep};
}

// What a solve is working on: the options, the workers, the level and the result so far.
struct Solve {
    // Mostly references to locals of solveOnce, so a Solve must not outlive that call. `level` is
    // the one stored inside `res`.
    const Options& o;
    const detail::Setup& setup;
    int workers;
    WorkerPool& pool;
    const LevelInfo& level;
    float aMin, aMax;
    std::vector<Kind> kinds;
    Result& res;

    // Plays a candidate once more in a fresh pool: what it wins there, `quiver` wins too.
    bool confirm(const std::vector<Shot>& seq) {
        // One worker is enough for a single sequence. The result is touched only on a win, so
        // after a failure the caller can go on to its next candidate.
        WorkerPool fresh(workers > 0 ? 1 : 0, setup);
        Outcome out = fresh.run({seq})[0];
        if (out.won) {
            res.solved = true;
            res.best = seq;
            res.bestOutcome = out;
        }
        return out.won;
    }

    // The first shots of every kind: coarse grid, refinement, difficulty figures, the safest wins.
    void firstShots(Search& search) {
        search.buildMaps(aMin, aMax, kinds);
        search.coarse();
        // Copied before refining, which adds to the same counters. Refinement searches mainly near
        // wins, so only these two figures give the even grid's fraction; winFraction covers all
        // attempts.
        long coarseWins = search.wins, coarseCount = search.searched;
        say(o, "coarse grid: " + std::to_string(coarseWins) + " of " + std::to_string(coarseCount) +
                   " first shots win");
        // Near misses are used only when the coarse grid has no win; otherwise refine finds its
        // own starting cells next to the wins.
        search.refine(coarseWins == 0 ? search.nearMisses(8) : std::set<std::array<int, 3>>{});

        res.firstShots = search.searched;
        res.firstShotWins = search.wins;
        res.firstShotFrames = search.frames;
        res.winFraction = search.searched ? double(search.wins) / double(search.searched) : 0;
        res.gridWinFraction = coarseCount ? double(coarseWins) / double(coarseCount) : 0;
        for (const ShotMap& m : search.maps)
            for (const Region& g : regionsOf(m))
                res.regions.push_back(g);
        std::stable_sort(res.regions.begin(), res.regions.end(),
                         [](const Region& x, const Region& y) { return x.shots > y.shots; });
        if (search.wins > 0) {
            // Up to four shots per kind, grouped by kind in the order of the maps. The first one
            // confirmed ends the search, so later kinds may not be tried.
            std::vector<Shot> candidates;
            for (const ShotMap& m : search.maps)
                for (const Shot& s : safestWins(m, 4))
                    candidates.push_back(s);
            for (const Shot& s : candidates)
                if (confirm({s})) break;
        }
    }

    // Every searched first shot with its outcome, and each cut alone (played now).
    std::vector<State> firstActions(const Search& search) {
        std::vector<State> firsts;
        for (size_t mi = 0; mi < search.maps.size(); ++mi) {
            const ShotMap& m = search.maps[mi];
            for (int a = 0; a < m.angles; ++a)
                for (int s = 0; s < m.strengths; ++s)
                    if (m.at(a, s) != ShotMap::Unsearched)
                        firsts.push_back({{search.shotAt(m, a, s)}, search.outcomes[mi][static_cast<size_t>(a) * m.strengths + s]});
        }
        std::vector<std::vector<Shot>> cutsAlone;
        for (const CutPlace& c : level.cuts)
            cutsAlone.push_back({cutAt(c)});
        // Cuts have no place on the maps, so they are played here and counted as sequences towards
        // the budget.
        std::vector<Outcome> cutOuts = pool.run(cutsAlone);
        res.sequences += static_cast<long>(cutsAlone.size());
        for (size_t i = 0; i < cutsAlone.size(); ++i)
            firsts.push_back({cutsAlone[i], cutOuts[i]});
        return firsts;
    }

    // What may come next in a sequence: the cuts, the first shots that took an enemy down by
    // themselves (one of them may take down another after the first), and a coarse grid.
    std::vector<Shot> nextActions(const std::vector<State>& firsts) const {
        // Cuts and proven shots come before the plain grid, and children keeps this order.
        std::vector<Shot> grid;
        for (const CutPlace& c : level.cuts)
            grid.push_back(cutAt(c));
        std::vector<State> killers;
        for (const State& st : firsts)
            if (st.shots[0].kind != Kind::Cut && !st.outcome.lost && st.outcome.enemiesLeft < level.enemies)
                killers.push_back(st);
        // pickBeam serves as a filter here: it drops crashed attempts, thins out shots less than a
        // grid step apart and keeps at most 48.
        for (const State& st : pickBeam(killers, 48, o.angleStep, o.strengthStep))
            grid.push_back(st.shots[0]);
        for (Kind k : kinds) {
            // Balloons and bombs are pushed twenty times harder than arrows: their strength matters more.
            const float step = k == Kind::Arrow ? o.beamStrengthStep : o.beamStrengthStep / 2;
            // The step sets how many strengths a kind gets: with beamStrengthStep at 0.2 an arrow
            // has 5 from 0.2 to 1.0, a balloon or bomb, at 0.1, has 9.
            for (int a = 0; a < pointsOn(aMin, aMax, o.beamAngleStep); ++a)
                for (int s = 0; s < pointsOn(kMinStrength, kMaxStrength, step); ++s)
                    grid.push_back({k, aMin + o.beamAngleStep * a, kMinStrength + step * s});
        }
        return grid;
    }

    // The children of every beam state, interleaved over the beam (so a budget that runs out leaves
    // every state some), cut to an even sample of what the budget leaves room for.
    std::vector<std::vector<Shot>> children(const std::vector<State>& beam, const std::vector<Shot>& grid) const {
        std::vector<std::vector<Shot>> seqs;
        for (const Shot& g : grid)
            for (const State& st : beam)
                if (allowed(level, st.shots, g)) {
                    // Copies the parent's shots and adds one, because the same beam state is the
                    // parent of many children.
                    seqs.push_back(st.shots);
                    seqs.back().push_back(g);
                }
        if (static_cast<long>(seqs.size()) > o.budget - res.sequences) {
            // The caller makes sure some budget is left, so `keep` is positive.
            size_t keep = static_cast<size_t>(o.budget - res.sequences);
            std::vector<std::vector<Shot>> sample;
            // Picks at even distances: 10 sequences with room for 4 give indexes 0, 2, 5 and 7. As
            // `keep` is smaller than the list no index repeats, so each entry can be moved out.
            for (size_t i = 0; i < keep; ++i)
                sample.push_back(std::move(seqs[i * seqs.size() / keep]));
            seqs = std::move(sample);
        }
        return seqs;
    }

    // A beam over sequences of shots from a coarser grid, starting from the best first actions.
    void sequences(const Search& search, int maxShots) {
        std::vector<State> firsts = firstActions(search);
        // Twice the grid step between kept shots spreads the beam over different aims, where
        // neighbours would mostly repeat each other.
        std::vector<State> beam = pickBeam(firsts, static_cast<size_t>(o.beamWidth), 2 * o.angleStep, 2 * o.strengthStep);
        const std::vector<Shot> grid = nextActions(firsts);
        // Holds the last beam that wasn't empty, so there is an attempt to report even when every
        // longer sequence is lost.
        std::vector<State> bestPartial = beam;
        // Starts at 2 because the first actions are the sequences of length 1. Each pass adds one
        // action to every state of the beam and stops on a confirmed win, an empty beam or a spent
        // budget.
        for (int depth = 2; depth <= maxShots && !beam.empty() && res.sequences < o.budget && !res.solved; ++depth) {
            std::vector<std::vector<Shot>> seqs = children(beam, grid);
            say(o, "sequences of " + std::to_string(depth) + " shots: " + std::to_string(seqs.size()));
            std::vector<Outcome> outs = pool.run(seqs);
            res.sequences += static_cast<long>(seqs.size());
            std::vector<State> next;
            std::vector<size_t> won;
            for (size_t i = 0; i < seqs.size(); ++i) {
                next.push_back({seqs[i], outs[i]});
                if (outs[i].won) won.push_back(i);
            }
            // The wins decided earliest are confirmed first, and at most four are tried, since
            // each needs a fresh pool.
            std::stable_sort(won.begin(), won.end(),
                             [&](size_t x, size_t y) { return outs[x].decidedAt < outs[y].decidedAt; });
            for (size_t i = 0; i < std::min<size_t>(won.size(), 4) && !res.solved; ++i)
                confirm(seqs[won[i]]);
            beam = pickBeam(std::move(next), static_cast<size_t>(o.beamWidth), o.beamAngleStep / 2, o.beamStrengthStep / 2);
            if (!beam.empty()) bestPartial = beam;
        }
        if (!res.solved && !bestPartial.empty()) {
            // Records the best failed attempt; res.solved stays false, and callers have to check
            // it before they use the script as a win.
            res.best = bestPartial.front().shots;
            res.bestOutcome = bestPartial.front().outcome;
        }
    }

    // Nothing won and no sequence was tried: the first shot that left the fewest enemies.
    void fewestLeft(const Search& search) {
        std::vector<State> firsts;
        for (size_t mi = 0; mi < search.maps.size(); ++mi)
            for (int a = 0; a < search.maps[mi].angles; a += search.r)
                for (int s = 0; s < search.maps[mi].strengths; s += search.r)
                    firsts.push_back({{search.shotAt(search.maps[mi], a, s)},
                                      search.outcomes[mi][static_cast<size_t>(a) * search.maps[mi].strengths + s]});
        // A width of 1 gives the single best state. If every shot lost or crashed the list is
        // empty and res.best stays empty too.
        auto beam = pickBeam(firsts, 1, 0, 0);
        if (!beam.empty()) {
            res.best = beam.front().shots;
            res.bestOutcome = beam.front().outcome;
        }
    }
};

Result solveOnce(const Options& o) {
    const auto started = std::chrono::steady_clock::now();
    if (o.level.empty()) throw std::runtime_error("solver: no level given");
    // hardware_concurrency may return 0 when the count is unknown; one worker is used then.
    const int workers =
        o.workers > 0 ? o.workers : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // pointsOn divides by these steps, so zero or a negative value has to be refused before any
    // grid is built.
    if (o.angleStep <= 0 || o.strengthStep <= 0 || o.beamAngleStep <= 0 || o.beamStrengthStep <= 0)
        throw std::runtime_error("solver: grid steps must be positive");

    Result res;
    res.workers = workers;
    const detail::Setup setup{o.assetsDir, o.level, o.timing, o.seed, {}};
    WorkerPool pool(workers, setup);
    res.level = pool.inspect();
    const LevelInfo& level = res.level;
    say(o, level.name + ": " + std::to_string(level.enemies) + " enemies, " + std::to_string(workers) + " workers");

    auto [aMin, aMax] = angleRange(o, level);
    std::vector<Kind> kinds;
    for (Kind k : {Kind::Arrow, Kind::Balloon, Kind::Bomb})
        if (level.ammo[static_cast<int>(k)] > 0 && (o.allKinds || k == level.firstKind)) kinds.push_back(k);
    if (kinds.empty()) throw std::runtime_error(o.level + ": the level grants no ammunition");

    Solve solve{o, setup, workers, pool, level, aMin, aMax, kinds, res};
    Search search(o, pool, level);
    solve.firstShots(search);
    // By default a sequence may use everything the level grants: 3 arrows, 1 bomb and 2 cut places
    // allow 6 actions, as far as kMaxShots permits.
    int maxShots = o.maxShots > 0 ? o.maxShots
                                  : level.ammo[0] + level.ammo[1] + level.ammo[2] + static_cast<int>(level.cuts.size());
    maxShots = std::min(maxShots, kMaxShots);
    if (!res.solved && maxShots >= 2) solve.sequences(search, maxShots);
    if (!res.solved && res.best.empty()) solve.fewestLeft(search);

    res.crashedShots = pool.crashed();
    if (res.crashedShots > 0)
        say(o, "attempts that failed in a worker: " + std::to_string(res.crashedShots) + " (last: " + pool.lastError() + ")");
    // Moved out only now, because sequences and fewestLeft above still read the maps.
    res.maps = std::move(search.maps);
    res.timing = o.timing;
    // Written for a failed attempt as well, so the script alone does not show that the level was
    // solved.
    res.script = toScript(level, res.best, o.timing);
    res.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return res;
}
} // namespace

Result solve(const Options& o) {
    Result r = solveOnce(o);
    // A second look is made only if sequences were tried and shots were more than 2 seconds apart;
    // otherwise bringing them closer has little to offer.
    if (r.solved || r.sequences == 0 || o.timing.shotGap <= 2.0) return r;
    // Moving parts can close again what one shot opened (a gate held by a rolling ball): a level that
    // needs several shots gets a second, costlier look with the shots closer together.
    Options quicker = o;
    // A gap of 4 seconds becomes 1.5. The options are copied, so the caller's stay as they were.
    quicker.timing.shotGap = o.timing.shotGap * 0.375;
    quicker.budget = o.budget * 2;
    say(o, "no sequence won " + std::to_string(o.timing.shotGap) + " s apart: searching again with shots " +
               std::to_string(quicker.timing.shotGap) + " s apart");
    Result again = solveOnce(quicker);
    // If the second look fails too, the first result is returned unchanged, without the time or
    // sequences of the second.
    if (!again.solved) return r;
    // Only the time and the number of sequences are added up. The maps, regions, timing and script
    // are those of the second look, and the script wins only with its own timing.
    again.seconds += r.seconds;
    again.sequences += r.sequences;
    return again;
}

// Trades precision for speed: a grid of 2 degrees by 0.2, which refine = 2 narrows to 1 degree by
// 0.1 near wins, with a narrow beam and a small budget.
Options coarseOptions(const std::string& level) {
    Options o;
    o.level = level;
    o.angleStep = 2;
    o.strengthStep = 0.2f;
    o.refine = 2;
    o.beamWidth = 3;
    o.budget = 3000;
    return o;
}

std::optional<nlohmann::json> findWinningInput(const std::string& assetsDir, const std::string& level) {
    Options o = coarseOptions(level);
    o.assetsDir = assetsDir;
    Result r = solve(o);
    // An unsolved result also carries a script, that of the best attempt, so it must not be passed
    // on as a winning one. Exceptions from solve reach the caller.
    if (!r.solved) return std::nullopt;
    return r.script;
}

namespace {
// A drag of at least 2 world units is a shot of the bow (shorter: a swipe, which shoots nothing).
bool isBowDrag(const nlohmann::json& drag) {
    // Both ends must be arrays of two numbers. The cuts toScript writes are 1.6 units long and
    // fall below the limit.
    const nlohmann::json &f = drag["from"], &t = drag["to"];
    return std::hypot(t[0].get<double>() - f[0].get<double>(), t[1].get<double>() - f[1].get<double>()) >= 2.0;
}
} // namespace

// Adds up the bits of aim each action needs. Shares of 1/8 and 1/2 give 3 + 1 = 4 bits, the same
// as one action with a share of 1/16. Without actions it is 0.
double LineFigures::difficulty() const {
    double bits = 0;
    for (const ActionShare& a : actions)
        bits += std::log2(1.0 / a.share());
    return bits;
}

LineFigures measureLine(const Options& o, const nlohmann::json& script, float angleStep, float strengthStep) {
    const auto started = std::chrono::steady_clock::now();
    if (!script.is_array()) throw std::runtime_error("a winning line is an array of input events");
    if (angleStep <= 0 || strengthStep <= 0) throw std::runtime_error("solver: grid steps must be positive");
    const int workers =
        o.workers > 0 ? o.workers : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    WorkerPool pool(workers, {o.assetsDir, o.level, o.timing, o.seed, {}});
    const LevelInfo level = pool.inspect();
    LineFigures f;
    // The script is first played as it stands. Its variants are measured even if it fails, but
    // lineFigures then reports a difficulty of 0.
    f.wins = pool.runScripts({script})[0].won;
    f.attempts = 1;
    {
        // A copy with the measuring step, because angleRange takes the step off the upper end when
        // the bow faces right.
        Options grid = o;
        grid.angleStep = angleStep;
        auto [aMin, aMax] = angleRange(grid, level);
        const int angles = pointsOn(aMin, aMax, angleStep), strengths = pointsOn(kMinStrength, kMaxStrength, strengthStep);
        for (size_t e = 0; e < script.size(); ++e) {
            // Clicks and other events without a drag are not measured; they stay in every variant
            // as they are.
            if (!script[e].is_object() || !script[e].contains("drag")) continue;
            ActionShare a;
            a.event = e;
            a.cut = !isBowDrag(script[e]["drag"]);
            if (a.cut && level.cuts.empty()) continue; // a short drag where nothing is cut does nothing
            std::vector<nlohmann::json> variants;
            std::vector<Shot> points;
            // Copies the whole script and replaces only the two ends of this drag, so its time,
            // its duration and all other events stay the same. Each call must be paired with an
            // entry in `points`, as wins are looked up by index.
            auto with = [&](nlohmann::json from, nlohmann::json to) {
                nlohmann::json v = script;
                v[e]["drag"]["from"] = std::move(from);
                v[e]["drag"]["to"] = std::move(to);
                variants.push_back(std::move(v));
            };
            if (a.cut) {
                for (const CutPlace& c : level.cuts) {
                    // As toScript swipes: 1.6 units across the rope.
                    double rad = (static_cast<double>(c.angle) + 90.0) * M_PI / 180.0;
                    double dx = 0.8 * std::cos(rad), dy = 0.8 * std::sin(rad);
                    with({round4(c.x - dx), round4(c.y - dy)}, {round4(c.x + dx), round4(c.y + dy)});
                    points.push_back(cutAt(c));
                }
            } else {
                // The drag keeps its own starting point; only direction and length vary over the
                // grid.
                const nlohmann::json from = script[e]["drag"]["from"];
                const double fx = from[0], fy = from[1];
                for (int i = 0; i < angles; ++i)
                    for (int k = 0; k < strengths; ++k) {
                        double rad = (aMin + angleStep * i) * M_PI / 180.0;
                        double length = 1.0 + 5.0 * (kMinStrength + strengthStep * k);
                        with(from, {round4(fx + length * std::cos(rad)), round4(fy + length * std::sin(rad))});
                        // Only the aim matters here: the kind is written as Arrow whichever weapon
                        // the script has selected.
                        points.push_back({Kind::Arrow, aMin + angleStep * i, kMinStrength + strengthStep * k});
                    }
            }
            if (!a.cut) {
                // The window: turned about the drag's start, as a hand that misjudges the angle.
                const nlohmann::json& d = script[e]["drag"];
                const double fx = d["from"][0], fy = d["from"][1];
                const double dx = d["to"][0].get<double>() - fx, dy = d["to"][1].get<double>() - fy;
                // 40 steps of half a degree each way, so the window can reach at most 20 degrees
                // to either side and takes 80 attempts.
                constexpr int kSteps = 40;
                std::vector<nlohmann::json> turned;
                for (int k = -kSteps; k <= kSteps; ++k) {
                    if (k == 0) continue;
                    double r = k * 0.5 * M_PI / 180.0;
                    nlohmann::json v = script;
                    // A plain rotation keeps the length of the drag, and with it the strength, so
                    // only the angle is tested.
                    v[e]["drag"]["to"] = {fx + dx * std::cos(r) - dy * std::sin(r), fy + dx * std::sin(r) + dy * std::cos(r)};
                    turned.push_back(std::move(v));
                }
                std::vector<Outcome> outs = pool.runScripts(turned);
                // Step 0 was left out of `turned`, so the index shifts by one above it: -40 is 0,
                // -1 is 39, 1 is 40 and 40 is 79.
                auto won = [&](int k) { return outs[static_cast<size_t>(k < 0 ? k + kSteps : k + kSteps - 1)].won; };
                int hi = 0, lo = 0;
                // Walks outwards from the original angle and stops at the first failure, so wins
                // beyond a gap don't widen the window.
                while (hi < kSteps && won(hi + 1))
                    ++hi;
                while (lo > -kSteps && won(lo - 1))
                    --lo;
                a.windowLo = lo * 0.5;
                a.windowHi = hi * 0.5;
                f.attempts += static_cast<long>(turned.size());
            }
            say(o, "event " + std::to_string(e) + (a.cut ? " (a swipe)" : " (a shot)") + ": " +
                       std::to_string(variants.size()) + " variants");
            std::vector<Outcome> outs = pool.runScripts(variants);
            for (size_t i = 0; i < outs.size(); ++i)
                if (outs[i].won) {
                    ++a.wins;
                    // Keeps the aim of each winning variant as well as the count, using the index
                    // shared with `variants`.
                    a.won.push_back(points[i]);
                }
            a.tried = static_cast<long>(variants.size());
            f.attempts += a.tried;
            f.actions.push_back(a);
        }
    }
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return f;
}

// A cut has no window, as it is never turned, and gets null there. Difficulty is rounded to four
// decimals and is 0 for a line that doesn't win, so read it together with `wins`.
nlohmann::json lineFigures(const LineFigures& f, const nlohmann::json& script) {
    nlohmann::json shares = nlohmann::json::array();
    for (const ActionShare& a : f.actions)
        shares.push_back({{"event", a.event}, {"cut", a.cut}, {"wins", a.wins}, {"tried", a.tried},
                          {"window", a.cut ? nlohmann::json() : nlohmann::json::array({a.windowLo, a.windowHi})}});
    return {{"line", {{"input", script}, {"wins", f.wins}, {"actions", shares}}},
            {"difficulty", f.wins ? std::round(f.difficulty() * 1e4) / 1e4 : 0.0}};
}

// Builds the report for solved and unsolved results alike, and leaves out the lines on failed
// attempts and on sequences when their counts are 0.
std::string describe(const Result& r) {
    std::ostringstream s;
    const LevelInfo& l = r.level;
    s << l.name << " (build position " << l.buildIndex << "): " << l.enemies << " enemies; " << l.ammo[0] << " arrows, "
      << l.ammo[1] << " balloons, " << l.ammo[2] << " bombs; the bow faces " << (l.facingLeft ? "left" : "right") << "\n";
    s << "First shots: " << r.firstShots << " searched "
      << (r.workers > 0 ? "by " + std::to_string(r.workers) + " workers" : std::string("in this process")) << " in "
      << fixed(r.seconds, 1)
      << " s; " << r.firstShotWins << " win (" << fixed(100 * r.winFraction, 2) << "% of those searched, "
      << fixed(100 * r.gridWinFraction, 2) << "% of the even grid); "
      << (r.firstShots ? r.firstShotFrames / r.firstShots : 0) << " frames a shot\n";
    if (r.crashedShots) s << "Attempts that failed in a worker: " << r.crashedShots << "\n";
    if (r.regions.empty())
        s << "Winning regions: none\n";
    else
        s << "Winning regions (" << r.regions.size() << "):\n";
    for (const Region& g : r.regions)
        s << "  " << kindName(g.kind) << ": angle " << fixed(g.angleMin, 2) << " .. " << fixed(g.angleMax, 2)
          << " deg x strength " << fixed(g.strengthMin, 3) << " .. " << fixed(g.strengthMax, 3) << " (" << g.shots
          << " shots)\n";
    if (r.sequences) s << "Sequences searched: " << r.sequences << "\n";
    // The heading tells a confirmed win from a mere best attempt; the list after it has the same
    // form for both and may be empty.
    s << (r.solved ? "Best sequence (wins, checked on a fresh engine):" : "No win found; best attempt:");
    for (size_t i = 0; i < r.best.size(); ++i) {
        const Shot& b = r.best[i];
        s << (i ? ", " : " ");
        if (b.kind == Kind::Cut)
            s << "cut at (" << fixed(b.cutX, 2) << ", " << fixed(b.cutY, 2) << ")";
        else
            s << kindName(b.kind) << " at " << fixed(b.angle, 2) << " deg, strength " << fixed(b.strength, 3);
    }
    s << "\n";
    // bestOutcome is filled together with best, so its figures mean something only when best has
    // shots.
    if (!r.best.empty())
        s << (r.solved ? "  won " : "  stopped ") << "at " << fixed(r.bestOutcome.decidedAt, 2) << " s with "
          << r.bestOutcome.enemiesLeft << " enemies left\n";
    return s.str();
}

} // namespace solver

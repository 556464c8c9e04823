// The level solver: it wins every level of the build list, its written input wins when `quiver`
// replays it, two shots are found where one cannot win, and worker threads share nothing.
#include "../support/Headless.h"
#include "Solver.h"
#include "WorkerPool.h"
#include "engine/Platform.h"

#include <SDL_image.h>
#include <cmath>
#include <optional>
#include <thread>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

struct SolverFixture : ::testing::Test {
    fs::path dir;
    static void SetUpTestSuite() { solver::setUpProcess(); }
    void SetUp() override {
        dir = fs::temp_directory_path() / ("quiver-solver-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // A coarse search, quick enough for every run of the suite.
    static solver::Options coarse(const std::string& level) {
        solver::Options o = solver::coarseOptions(level);
        o.workers = 6;
        return o;
    }

    // Plays the solver's script with the `quiver` executable, long enough for the won panel.
    nlohmann::json replay(const std::string& level, const solver::Result& r, const solver::Timing& t,
                          const std::string& name) {
        std::string file = (dir / (name + ".json")).string();
        std::ofstream(file) << r.script.dump(1);
        double seconds = solver::actionTime(r.best, r.best.size() - 1, t) + t.dragSeconds + t.flightSeconds + 1.5;
        return test::runResult("--scene " + level + " --input " + file + " --seconds " + std::to_string(seconds),
                               (dir / ("data-" + name)).string());
    }
};

// The levels of the build list: the positions after the first scene, up to the main menu.
std::vector<std::string> shippedLevels() {
    std::ifstream in(std::string(QUIVER_SOURCE_DIR) + "/assets/build.json");
    nlohmann::json doc = nlohmann::json::parse(in);
    std::vector<std::string> out;
    for (size_t i = 1; i < doc["scenes"].size(); ++i) {
        std::string name = doc["scenes"][i]["name"];
        if (name == "MainMenu" || name == "InfiniteMode") break;
        out.push_back(name);
    }
    return out;
}

// One test for each level of the build list, so levels run side by side and fail one by one.
struct ShippedLevel : SolverFixture, ::testing::WithParamInterface<std::string> {};

TEST_P(ShippedLevel, IsWonAndItsWrittenInputWinsInQuiver) {
    const std::string level = GetParam();
    solver::Options o = coarse(level);
    solver::Result r = solver::solve(o);
    ASSERT_TRUE(r.solved) << solver::describe(r);
    EXPECT_EQ(r.level.name, level);
    EXPECT_EQ(r.crashedShots, 0);
    if (r.best.size() == 1) {
        // A single winning shot lies inside one of the reported regions.
        EXPECT_GT(r.winFraction, 0);
        EXPECT_TRUE(std::any_of(r.regions.begin(), r.regions.end(), [&](const solver::Region& g) {
            return g.kind == r.best[0].kind && r.best[0].angle >= g.angleMin && r.best[0].angle <= g.angleMax &&
                   r.best[0].strength >= g.strengthMin && r.best[0].strength <= g.strengthMax;
        })) << solver::describe(r);
    }
    nlohmann::json res = replay(level, r, r.timing, level);
    ASSERT_TRUE(res.is_object()) << level;
    EXPECT_TRUE(res["game"]["gamewin"].get<bool>()) << res.dump() << "\n" << solver::describe(r);

    // The figures the campaign test reasons on are what this search finds (quiver-solve --figures
    // assets/solutions/Campaign.json writes them): every winning first shot, the grid share, the shots.
    std::ifstream in(std::string(QUIVER_SOURCE_DIR) + "/assets/solutions/Campaign.json");
    nlohmann::json kept = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(kept.is_object() && kept.contains(level)) << "no figures kept for " << level;
    nlohmann::json found = solver::mapFigures(r);
    EXPECT_EQ(found["wins"], kept[level]["wins"]) << level << ": the first-shot map changed; found " << found.dump();
    EXPECT_NEAR(found["grid"].get<double>(), kept[level]["grid"].get<double>(), 1e-4);
    EXPECT_EQ(found["shots"], kept[level]["shots"]);

    if (level == shippedLevels().front()) {
        std::string png = (dir / "map.png").string();
        std::string err;
        ASSERT_TRUE(solver::savePlot(r, png, err)) << err;
        SDL_Surface* img = IMG_Load(png.c_str());
        ASSERT_NE(img, nullptr);
        EXPECT_GE(img->w, r.maps[0].angles);
        EXPECT_GE(img->h, r.maps[0].strengths * static_cast<int>(r.maps.size()));
        SDL_FreeSurface(img);
    }
}

INSTANTIATE_TEST_SUITE_P(BuildList, ShippedLevel, ::testing::ValuesIn(shippedLevels()),
                         [](const auto& info) { return info.param; });

TEST_F(SolverFixture, TwoEnemiesApartTakeASequenceOfTwoShots) {
    const std::string level = std::string(QUIVER_TEST_DATA) + "/solver/fixtures/TwoApart.json";
    solver::Options o = coarse(level);
    o.angleMin = -30;
    o.angleMax = 60;
    solver::Result r = solver::solve(o);
    EXPECT_EQ(r.firstShotWins, 0);
    EXPECT_TRUE(r.regions.empty());
    ASSERT_TRUE(r.solved) << solver::describe(r);
    EXPECT_EQ(r.best.size(), 2u);
    EXPECT_GT(r.sequences, 0);
    EXPECT_LE(r.sequences, o.budget);
    nlohmann::json res = replay(level, r, o.timing, "two");
    ASSERT_TRUE(res.is_object());
    EXPECT_TRUE(res["game"]["gamewin"].get<bool>()) << res.dump();
    EXPECT_EQ(res["game"]["KnifeOfLevel"], 1);

    // The line's figures: each shot put over the grid with the other kept wins on part of it only,
    // each shot's own window holds its angle, and the difficulty adds up the shots' shares.
    solver::LineFigures f = solver::measureLine(o, r.script, 2.0f, 0.2f);
    ASSERT_TRUE(f.wins);
    ASSERT_EQ(f.actions.size(), 2u);
    double bits = 0;
    for (const solver::ActionShare& a : f.actions) {
        EXPECT_FALSE(a.cut);
        EXPECT_GT(a.share(), 0);
        EXPECT_LT(a.share(), 0.5) << "shot " << a.event << " wins " << a.wins << " of " << a.tried;
        EXPECT_EQ(static_cast<long>(a.won.size()), a.wins);
        EXPECT_LE(a.windowLo, 0);
        EXPECT_GE(a.windowHi, 0);
        bits += std::log2(1 / a.share());
    }
    EXPECT_NEAR(f.difficulty(), bits, 1e-9);
    EXPECT_GT(f.difficulty(), 2);
    // Without its second shot the line loses, and no first shot alone makes up for it.
    nlohmann::json half = r.script;
    half.erase(half.size() - 1);
    solver::LineFigures h = solver::measureLine(o, half, 2.0f, 0.2f);
    EXPECT_FALSE(h.wins);
    ASSERT_EQ(h.actions.size(), 1u);
    EXPECT_EQ(h.actions[0].wins, 0);
}

TEST_F(SolverFixture, AWinningInputForALevelOfAnotherAssetsFolder) {
    // A copy of the assets whose level 1 has its enemy up on the left: the shipped level's shot misses it.
    fs::path assets = dir / "assets";
    fs::copy(std::string(QUIVER_SOURCE_DIR) + "/assets", assets, fs::copy_options::recursive);
    nlohmann::json l1 = nlohmann::json::parse(std::ifstream(assets / "scenes/Level1.json"));
    for (auto& o : l1["objects"])
        if (o.value("name", "") == "Enemy") o["position"] = {-4, -10.3};
    std::ofstream(assets / "scenes/Level1.json") << l1.dump(1);

    std::optional<nlohmann::json> script = solver::findWinningInput(assets.string(), "Level1");
    ASSERT_TRUE(script.has_value());
    std::string file = (dir / "moved.json").string();
    std::ofstream(file) << script->dump(1);
    nlohmann::json res = test::runResult("--scene Level1 --seconds 9 --input " + file, (dir / "d").string(), assets.string());
    ASSERT_TRUE(res.is_object());
    EXPECT_TRUE(res["game"]["gamewin"].get<bool>()) << res.dump();
    EXPECT_EQ(res["game"]["BadPeopleInScene"], 0);
}

TEST_F(SolverFixture, WorkersShareNothingTheMapIsTheSameForAnyCountOrInProcess) {
    // Level 3 has wins to place; level 7's rope draws from the seeded random source.
    for (const char* level : {"Level3", "Level7"}) {
        SCOPED_TRACE(level);
        solver::Options o = coarse(level);
        o.angleMin = level == std::string("Level3") ? 0 : 40;
        o.angleMax = o.angleMin + 24;
        o.angleStep = 1;
        o.strengthStep = 0.1f;
        o.refine = 1;
        o.maxShots = 1;
        o.workers = 1;
        solver::Result one = solver::solve(o);
        o.workers = 5;
        solver::Result five = solver::solve(o);
        auto same = [&](const solver::Result& r) {
            if (r.maps.size() != one.maps.size()) return false;
            for (size_t i = 0; i < one.maps.size(); ++i)
                if (one.maps[i].cells != r.maps[i].cells) return false;
            return r.firstShotWins == one.firstShotWins && r.firstShotFrames == one.firstShotFrames;
        };
        EXPECT_TRUE(same(five));
        // Two searches at once, on two threads, each with workers of its own: neither sees the other.
        solver::Result side[2];
        std::thread other([&] { side[0] = solver::solve(o); });
        side[1] = solver::solve(o);
        other.join();
        EXPECT_TRUE(same(side[0]));
        EXPECT_TRUE(same(side[1]));
        // On the calling thread, one attempt after another.
        solver::detail::WorkerPool here(0, {"", level, o.timing, o.seed, {}});
        std::vector<std::vector<solver::Shot>> firsts;
        for (float a = o.angleMin; a <= o.angleMax; a += 6)
            firsts.push_back({{solver::Kind::Arrow, a, 0.6f}});
        solver::detail::WorkerPool pool(3, {"", level, o.timing, o.seed, {}});
        std::vector<solver::Outcome> inline_ = here.run(firsts), threaded = pool.run(firsts);
        ASSERT_EQ(inline_.size(), threaded.size());
        for (size_t i = 0; i < firsts.size(); ++i) {
            EXPECT_EQ(inline_[i].won, threaded[i].won) << i;
            EXPECT_EQ(inline_[i].frames, threaded[i].frames) << i;
            EXPECT_EQ(inline_[i].crashed, false) << i;
        }
        if (level == std::string("Level3")) {
            EXPECT_GT(one.firstShotWins, 0);
        }
    }
}

TEST_F(SolverFixture, ALevelThatCannotBePlayedIsAClearError) {
    struct Case {
        const char* level;
        const char* message;
    } cases[] = {
        {"NoSuchLevel", "NoSuchLevel"},
        {"MainMenu", "not a level"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        solver::Options o = coarse(c.level);
        o.workers = 2;
        try {
            solver::solve(o);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

} // namespace

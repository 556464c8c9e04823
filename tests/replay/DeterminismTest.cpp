// A won level's replay, played by a fresh engine that loads only that level, repeats every frame of
// the win exactly: the same bodies at the same places and speeds, whatever the frame steps were and
// however the level was reached.
#include "Support.h"

#include <gtest/gtest.h>

namespace {

// Frame steps a window might give: uneven, between a fast and a slow display's.
std::vector<double> unevenSteps(size_t n) {
    std::vector<double> out;
    for (size_t i = 0; i < n; ++i)
        out.push_back(static_cast<double>(static_cast<float>(0.009 + 0.004 * static_cast<double>((i * 7) % 6))));
    return out;
}

struct Case {
    const char* name;
    const char* start;  // scene the run starts in
    const char* input;  // solution file
    const char* level;  // the level it wins
    bool uneven;
};
// The menus path reaches level 1 from the loading scene: its seed, clock, input and physics are the
// level's own from its load on.
const Case kCases[] = {
    {"FixedSteps", "Level1", "Level1", "Level1", false},
    {"UnevenSteps", "Level1", "Level1", "Level1", true},
    {"UnevenStepsTwoShots", "Level4", "Level4", "Level4", true},
    {"ThroughTheMenus", "", "FromMenu", "Level1", false},
    {"ThroughTheMenusUneven", "", "FromMenu", "Level1", true},
};

class LevelReplay : public ::testing::TestWithParam<Case> {};

TEST_P(LevelReplay, FreshEngineRepeatsEveryFrame) {
    const Case& c = GetParam();
    eng::RunOptions o = rtest::level(c.start, rtest::solution(c.input));
    if (c.uneven) o.frameTimes = unevenSteps(20000);
    rtest::Played played = rtest::play(o, c.level);
    ASSERT_FALSE(played.body.empty()) << "the level was not won";

    std::string error;
    auto r = replay::parse(played.body, error);
    ASSERT_TRUE(r) << error;
    EXPECT_EQ(r->scene, c.level);
    EXPECT_EQ(static_cast<size_t>(r->frames), played.trace.size());
    EXPECT_EQ(r->frameTimes.empty(), !c.uneven);
    EXPECT_GE(r->claimed.stars, 1);
    EXPECT_EQ(r->claimed.enemiesLeft, 0);

    eng::RunOptions again;
    again.scene = r->scene;
    again.input = r->input;
    again.frameTimes = r->frameTimes;
    again.seed = r->seed;
    again.frames = r->frames;
    again.prefsInMemory = true;
    rtest::Played replayed = rtest::play(again, r->scene);
    ASSERT_EQ(replayed.trace.size(), played.trace.size());
    for (size_t i = 0; i < played.trace.size(); ++i)
        ASSERT_EQ(replayed.trace[i], played.trace[i]) << "frame " << i + 1 << " of " << played.trace.size();
    // The replay wins on its last frame, and says so in the same words.
    EXPECT_EQ(replayed.body, played.body);
}

INSTANTIATE_TEST_SUITE_P(Runs, LevelReplay, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

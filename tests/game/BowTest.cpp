// Aiming and firing: strength thresholds, the facing-left sector, the shot sound on every release.
#include "GameFixture.h"
#include "engine/io/AudioSource.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Camera.h"
#include "game/Pyxa_SoundControl.h"

#include <cmath>

using namespace eng;

struct Bow : test::GameFixture {};

TEST_F(Bow, StrengthThresholdsAndFacingLeftSector) {
    load("Open");
    engine->runFrames(2);
    struct Case {
        const char* what;
        bool left;
        float angleDeg, dragLength;
        float expectLength; // strength while aiming
        float expectAimRot; // world rotation of the aim object while aiming
        int launched;
    };
    const Case cases[] = {
        {"tap", false, 0, 0, 0, 0, 0},
        {"2.5 units", false, 30, 2.5f, 0.3f, 30, 1},
        {"1.9 units", false, 30, 1.9f, 0.18f, 30, 0},
        {"full strength from 6 units", false, 200, 9, 1, 200, 1},
        {"left, straight up", true, 90, 3, 0, 0, 0},
        {"left, 150 degrees", true, 150, 3, 0.4f, 330, 1},
        {"left, 120 degrees edge", true, 120, 3, 0.4f, 300, 1},
    };
    GameObject* aim = bow().aimObject.get();
    auto* shoot = findObjectOfType<Pyxa_SoundControl>()->ShootSound.get();
    for (const Case& c : cases) {
        bow().transform().setLocalScale({c.left ? -1.0f : 1.0f, 1});
        gm().KnifeOfLevel = 5;
        int sounds = shoot->playCount();
        Vec2 start{-5, 0};
        Vec2 end =
            start + Vec2{std::cos(c.angleDeg * kDeg2Rad), std::sin(c.angleDeg * kDeg2Rad)} * c.dragLength;
        bow().TouchBegan(start, false);
        bow().TouchMoved(end, false);
        EXPECT_NEAR(bow().length, c.expectLength, 1e-4) << c.what;
        EXPECT_NEAR(normalizeDegrees(aim->transform().rotation()), c.expectAimRot, 1e-3) << c.what;
        EXPECT_TRUE(bow().Aiming->activeSelf()) << c.what;
        bow().TouchEnded(end, false);
        EXPECT_EQ(5 - gm().KnifeOfLevel, c.launched) << c.what;
        EXPECT_EQ(bow().length, 0) << c.what;
        EXPECT_NEAR(aim->transform().rotation(), 0, 1e-4) << c.what;
        EXPECT_FALSE(bow().Aiming->activeSelf()) << c.what;
        EXPECT_EQ(shoot->playCount(), sounds + 1) << c.what << ": the shot sound plays on every release";
        engine->runFrames(1);
    }
}

TEST_F(Bow, LaunchFollowsTheSelectionAndCounts) {
    load("Open");
    engine->runFrames(2);
    gm().IsKnife = true;
    gm().KnifeOfLevel = 0;
    gm().BombOfLevel = 2;
    size_t before = engine->findObjectsOfType<Rigidbody2D>().size();
    bow().TouchBegan({0, 0}, false);
    bow().TouchEnded({4, 0}, false);
    engine->runFrames(1);
    EXPECT_EQ(gm().BombOfLevel, 2); // a bomb is only thrown when the bomb is selected
    EXPECT_EQ(engine->findObjectsOfType<Rigidbody2D>().size(), before);

    gm().KnifeOfLevel = 1;
    bow().TouchBegan({0, 0}, false);
    bow().TouchEnded({4, 0}, false);
    EXPECT_EQ(gm().KnifeOfLevel, 0);
    GameObject* arrow = engine->find("Arrow");
    ASSERT_NE(arrow, nullptr);
    EXPECT_NEAR(arrow->transform().position().x, bow().transformForArrow->transform().position().x, 1e-4);
    engine->runFrames(3);
    EXPECT_GT(arrow->getComponent<Rigidbody2D>()->velocity().x, 15); // the start impulse along its right axis
}

TEST_F(Bow, ScriptedDragAimsAndShoots) {
    load("Open");
    engine->runFrames(2);
    // A press on the world through the pointer path, as the runner feeds it.
    Input::queue({InputEvent::Kind::PointerDown, worldToScreen({-10, 0}), {}});
    engine->runFrames(1);
    EXPECT_TRUE(bow().touchCircleBegin->activeSelf());
    Input::queue({InputEvent::Kind::PointerMove, worldToScreen({-7, 0}), {}});
    engine->runFrames(1);
    EXPECT_NEAR(bow().length, 0.4f, 1e-3);
    engine->runFrames(1); // the bar shows the strength of the frame before
    EXPECT_NEAR(bow().ForceShow->transform().localScale().x, 0.4f, 1e-3);
    Input::queue({InputEvent::Kind::PointerUp, worldToScreen({-7, 0}), {}});
    engine->runFrames(1);
    EXPECT_EQ(gm().KnifeOfLevel, 2);
    EXPECT_FALSE(bow().touchCircleBegin->activeSelf());
    gm().GameOver = true; // frozen: no aim at all
    Input::queue({InputEvent::Kind::PointerDown, worldToScreen({-10, 0}), {}});
    engine->runFrames(1);
    EXPECT_FALSE(bow().touchCircleBegin->activeSelf());
}

// Aiming and firing: strength thresholds, the facing-left sector, the shot sound on every release.
#include "GameFixture.h"
#include "engine/io/AudioSource.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Camera.h"
#include "game/Pyxa_SoundControl.h"

#include <cmath>

using namespace eng;

// Checks how a drag becomes aim, strength and a shot. The early tests call TouchBegan, TouchMoved
// and TouchEnded on the player controller, while the later ones send pointer events through the
// input queue. Strength grows with the drag length and the release compares it with a threshold;
// the selection flags and counts in the game manager then decide what is launched and what is
// spent. A launched object can be found right after the release, but its impulse needs a few
// frames to show as velocity.
struct Bow : test::GameFixture {};

TEST_F(Bow, StrengthThresholdsAndFacingLeftSector) {
    load("Open");
    engine->runFrames(2);
    struct Case {
        const char* what;
        bool left;
        float angleDeg, dragLength;
        // Strength is (length - 1) / 5, held between 0 and 1: 2.5 units give 0.3, and 9 units
        // would give 1.6 but stop at 1.
        float expectLength; // strength while aiming
        // A left-facing archer is mirrored, so the aim object is turned by a further 180 degrees:
        // a drag at 150 expects 330.
        float expectAimRot; // world rotation of the aim object while aiming
        int launched;
    };
    // A shot needs a strength of 0.2, so 1.9 units at 0.18 launch nothing. Straight up while
    // facing left lies outside the allowed sector: 3 units would give 0.4, but the strength stays
    // 0. The edge at 120 degrees still counts as inside.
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
        // Reset for each case, so that 5 minus the count after the release is the number launched.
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

TEST_F(Bow, LaunchFollowsTheSelectionTheCountsAndTheStrength) {
    load("Open");
    engine->runFrames(2);
    // Three templates that tell the kinds apart by name.
    bow().ArrowPrefab = TemplateRef("Arrow");
    bow().BaloonPrefab = TemplateRef("PopEffect");
    bow().Granade = TemplateRef("Arrow2");
    struct Case {
        const char* what;
        bool knife, baloon, bomb; // selection flags
        int count;                // of each kind before the release
        float dragLength;         // strength = (length - 1) / 5
        const char* launched;     // object expected, or nullptr
    };
    // The last two rows sit on either side of the threshold: 2 units give exactly 0.2 and fire,
    // 1.99 units give 0.198 and do not.
    const Case cases[] = {
        {"arrow", true, false, false, 1, 3, "Arrow"},
        {"balloon", false, true, false, 1, 3, "PopEffect"},
        {"bomb", false, false, true, 1, 3, "Arrow2"},
        {"nothing selected", false, false, false, 1, 3, nullptr},
        {"selected kind spent", true, false, false, 0, 3, nullptr},
        {"negative count", false, false, true, -1, 3, nullptr},
        {"strength exactly 0.2", true, false, false, 1, 2.0f, "Arrow"},
        {"strength just below 0.2", true, false, false, 1, 1.99f, nullptr},
    };
    for (const Case& c : cases) {
        gm().IsKnife = c.knife;
        gm().IsBaloon = c.baloon;
        gm().IsBomb = c.bomb;
        // All three kinds get the same count, so a shot that spends the wrong kind shows up in the
        // checks below.
        gm().KnifeOfLevel = gm().BaloonOfLevel = gm().BombOfLevel = c.count;
        bow().TouchBegan({0, 0}, false);
        bow().TouchMoved({c.dragLength, 0}, false);
        bow().TouchEnded({c.dragLength, 0}, false);
        for (const char* kind : {"Arrow", "PopEffect", "Arrow2"}) {
            // Each kind is looked for, so a launch of the wrong object fails as well as a missing
            // one.
            bool expected = c.launched && std::string(c.launched) == kind;
            EXPECT_EQ(engine->find(kind) != nullptr, expected) << c.what << ": " << kind;
        }
        int spent = c.launched ? 1 : 0;
        EXPECT_EQ(gm().KnifeOfLevel, c.count - (c.knife ? spent : 0)) << c.what;
        EXPECT_EQ(gm().BaloonOfLevel, c.count - (c.baloon ? spent : 0)) << c.what;
        EXPECT_EQ(gm().BombOfLevel, c.count - (c.bomb ? spent : 0)) << c.what;
        // A leftover object would be found by the next case and taken for its launch. The frame
        // after this completes the removal.
        for (const char* kind : {"Arrow", "PopEffect", "Arrow2"})
            if (GameObject* o = engine->find(kind)) destroy(o);
        engine->runFrames(1);
    }
}

TEST_F(Bow, TheArrowStartsAtTheLaunchPointAndAddsItsImpulse) {
    load("Open");
    engine->runFrames(2);
    gm().IsKnife = true;
    gm().KnifeOfLevel = 1;
    bow().TouchBegan({0, 0}, false);
    // There was no move event, so the release point alone must set the strength: 4 units give 0.6.
    bow().TouchEnded({4, 0}, false);
    EXPECT_EQ(gm().KnifeOfLevel, 0);
    GameObject* arrow = engine->find("Arrow");
    ASSERT_NE(arrow, nullptr);
    // Compared before any frame runs, while the arrow is still where it was created.
    EXPECT_NEAR(arrow->transform().position().x, bow().transformForArrow->transform().position().x, 1e-4);
    engine->runFrames(3);
    EXPECT_GT(arrow->getComponent<Rigidbody2D>()->velocity().x, 15); // the start impulse along its right axis
}

TEST_F(Bow, ALeftFacingArcherShootsForwardAndWins) {
    load("FacingLeft"); // the Char mirrored, the enemy on its left
    engine->runFrames(2);
    // The drag is 4 units long, which gives a strength of 0.6.
    drag({10, 0}, {6.1188f, 0.9677f}); // 166 degrees, toward the enemy
    GameObject* arrow = engine->find("Arrow");
    ASSERT_NE(arrow, nullptr);
    engine->runFrames(3);
    Vec2 v = arrow->getComponent<Rigidbody2D>()->velocity();
    EXPECT_LT(v.x, -15) << "the start impulse adds to the launch force";
    EXPECT_NEAR(normalizeDegrees(arrow->transform().rotation()),
                normalizeDegrees(std::atan2(v.y, v.x) * kRad2Deg), 2.0);
    // Leaves the arrow time to reach the enemy and the win to be registered.
    seconds(4);
    EXPECT_TRUE(gm().gamewin);
}

TEST_F(Bow, NoShotWhilePaused) {
    load("Open");
    engine->runFrames(2);
    int arrows = gm().KnifeOfLevel;
    hud().PauseButton();
    // Each drag is about 4.12 units long, a strength of about 0.62, so it would fire if the game
    // were running.
    for (int i = 0; i < 3; ++i)
        drag({-10, 0}, {-6, 1});
    EXPECT_EQ(gm().KnifeOfLevel, arrows);
    hud().Resume();
    // Gives a shot queued during the pause time to appear before the check.
    seconds(0.5);
    EXPECT_EQ(engine->find("Arrow"), nullptr) << "nothing was waiting to fly on resume";
    drag({-10, 0}, {-6, 1});
    EXPECT_EQ(gm().KnifeOfLevel, arrows - 1);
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
    // The pointer is 3 units from the press: (3 - 1) / 5 = 0.4.
    EXPECT_NEAR(bow().length, 0.4f, 1e-3);
    engine->runFrames(1); // the bar shows the strength of the frame before
    EXPECT_NEAR(bow().ForceShow->transform().localScale().x, 0.4f, 1e-3);
    Input::queue({InputEvent::Kind::PointerUp, worldToScreen({-7, 0}), {}});
    engine->runFrames(1);
    // One shot has been spent, so the scene starts with 3 arrows.
    EXPECT_EQ(gm().KnifeOfLevel, 2);
    EXPECT_FALSE(bow().touchCircleBegin->activeSelf());
    gm().GameOver = true; // frozen: no aim at all
    Input::queue({InputEvent::Kind::PointerDown, worldToScreen({-10, 0}), {}});
    engine->runFrames(1);
    EXPECT_FALSE(bow().touchCircleBegin->activeSelf());
}

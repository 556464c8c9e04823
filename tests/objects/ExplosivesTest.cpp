// Bomb fuse and label, sticking, blasts through trigger areas, TNT chains and the bomb list.
#include "ObjectsFixture.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/HingeJoint2D.h"
#include "engine/render/TextMesh.h"
#include "objects/Pyxa_BombScript.h"
#include "objects/Pyxa_TNTScript.h"

using namespace eng;

// Bombs, TNT crates and figures are placed on the stage and set off by fuse, by setOff or by
// another blast, and the outcome is read from the figures and from the counts on gm(). bomb adds
// its object to gm().bombs itself, because placing the template does not. A blast needs some
// frames to take effect, so time is run after each trigger before anything is checked. Objects
// that should vanish are held in a Ref, which turns false when they are destroyed.
struct Explosives : test::ObjectsFixture {
    Pyxa_BombScript* bomb(Vec2 at) {
        GameObject* b = place("Granade", at);
        auto* s = b->getComponent<Pyxa_BombScript>();
        gm().bombs.emplace_back(s); // as the bow does
        return s;
    }
    Pyxa_EnemyScript* enemy(Vec2 at) { return place("Enemy", at)->getComponent<Pyxa_EnemyScript>(); }
};

TEST_F(Explosives, FuseCountsDownThreeTwoOneAndExplodesAfterTwoSeconds) {
    Ref<Pyxa_BombScript> b = bomb({0, -4});
    ASSERT_TRUE(b->explosionRadiusCollider && b->detectother && b->tntCollider);
    EXPECT_NE(b->explosionRadiusCollider.get(), b->detectother.get()) << "three colliders, three roles";
    // The blast area stays switched off while the fuse burns, so it touches nothing early.
    EXPECT_FALSE(b->explosionRadiusCollider->enabled());
    std::vector<std::string> shown;
    // The limit of 200 labels ends the loop if the text keeps changing. Only changes are recorded,
    // so the many frames that show the same digit add one entry.
    while (b && shown.size() < 200) {
        frames(1);
        // The frame just run may have removed the bomb, so b is tested again before its label is
        // read.
        if (b && (shown.empty() || shown.back() != b->TimeText->text())) shown.push_back(b->TimeText->text());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"3", "2", "1"}));
    EXPECT_TRUE(gm().bombs.empty()) << "the removal shortens the list";

    // On game time: a paused game holds the fuse.
    b = bomb({0, -4});
    Time::setTimeScale(0);
    // Longer than the whole two-second fuse, so a fuse on real time would have gone off here.
    seconds(3);
    EXPECT_TRUE(b);
    Time::setTimeScale(1);
    seconds(1.9);
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->explosionRadiusCollider->enabled());
    // 1.9 + 0.2 = 2.1 seconds of game time, just past the explosion at 2 and the removal at 2.05.
    seconds(0.2);
    EXPECT_FALSE(b) << "exploded at 2 s and removed 0.05 s later";
}

TEST_F(Explosives, TNTSetsOffItsNeighbourButNotADistantCrate) {
    // near is 3 units from the first crate, while far is 12 from it and 9 from near, so the chain
    // cannot bridge the gap.
    Ref<GameObject> a = place("TNT", {0, -4}), near = place("TNT", {3, -4}), far = place("TNT", {12, -4});
    seconds(0.5); // resting, asleep
    a->getComponent<Pyxa_TNTScript>()->setOff();
    seconds(0.3);
    EXPECT_FALSE(a);
    EXPECT_FALSE(near) << "the first blast set off the second";
    EXPECT_TRUE(far);
    EXPECT_FALSE(far->getComponent<Pyxa_TNTScript>()->Explode);
}

TEST_F(Explosives, ATNTBlastOnAnAllyWipesTheAmmunitionButDoesNotEndTheLevel) {
    GameObject* ally = place("Ally", {2, -3.8});
    Ref<GameObject> tnt = place("TNT", {0, -4});
    seconds(0.5);
    gm().KnifeOfLevel = 3, gm().BombOfLevel = 1, gm().BaloonOfLevel = 2;
    tnt->getComponent<Pyxa_TNTScript>()->setOff();
    seconds(0.2);
    EXPECT_EQ(gm().KnifeOfLevel + gm().BombOfLevel + gm().BaloonOfLevel, 0);
    EXPECT_FALSE(gm().GameOver);
    int broken = 0;
    // Each disabled hinge adds one; a part comes loose when its hinge is switched off.
    for (auto* h : ally->getComponentsInChildren<HingeJoint2D>())
        broken += !h->enabled();
    EXPECT_GT(broken, 0) << "struck parts fall off";
}

TEST_F(Explosives, TNTBlastSetsAThrownBombOffAtOnce) {
    Ref<Pyxa_BombScript> b = bomb({2, -4});
    Ref<GameObject> tnt = place("TNT", {-0.5, -4});
    seconds(0.3);
    tnt->getComponent<Pyxa_TNTScript>()->setOff();
    // Only 0.5 seconds have passed since the bomb was placed, a quarter of its fuse, so the blast
    // must be what removed it.
    seconds(0.2);
    EXPECT_FALSE(b) << "the bomb went off long before its fuse";
}

TEST_F(Explosives, ABombSticksToALiveEnemyAndKillsItButBouncesOffADeadOne) {
    Pyxa_EnemyScript* live = enemy({-4, -3.8});
    Pyxa_EnemyScript* dead = enemy({4, -3.8});
    frames(2);
    dead->kill();
    frames(1);
    gm().BadPeopleInScene = 5; // placed after the count at level start
    // Read after the other enemy was killed, so the later drop by one belongs to the live enemy
    // alone.
    int left = gm().BadPeopleInScene;
    Ref<Pyxa_BombScript> onLive = bomb({-4, 0});
    Ref<Pyxa_BombScript> onDead = bomb({4, 0});
    // A long fuse keeps this bomb whole for the entire test, so its parent and body can still be
    // checked.
    onDead->DelayTime = 30;
    seconds(1);
    ASSERT_TRUE(onLive && onDead);
    EXPECT_TRUE(onLive->gameObject().parent() &&
                onLive->gameObject().parent()->isChildOf(&live->gameObject()))
        << "rides on the part it hit";
    // The bomb gives up its own body when it sticks and follows the part as its child.
    EXPECT_EQ(onLive->getComponent<Rigidbody2D>(), nullptr);
    EXPECT_FALSE(live->IsDead);
    EXPECT_EQ(onDead->gameObject().parent(), nullptr);
    EXPECT_NE(onDead->getComponent<Rigidbody2D>(), nullptr);
    // Brings the total to 2.2 seconds, past the fuse and the removal.
    seconds(1.2);
    EXPECT_FALSE(onLive);
    EXPECT_TRUE(live->IsDead) << "the blast reaches the part it rides on";
    EXPECT_EQ(gm().BadPeopleInScene, left - 1);
}

TEST_F(Explosives, AStaticCrateStillBlastsAStaticFigure) {
    Pyxa_EnemyScript* e = enemy({2, -3.8});
    GameObject* tnt = place("TNT", {-0.5, -4});
    // With every part and the crate static, nothing can move into contact; the blast has to reach
    // the figure all the same.
    for (auto* rb : e->gameObject().getComponentsInChildren<Rigidbody2D>())
        rb->setBodyType(RigidbodyType2D::Static);
    tnt->getComponent<Rigidbody2D>()->setBodyType(RigidbodyType2D::Static);
    seconds(0.3);
    tnt->getComponent<Pyxa_TNTScript>()->setOff();
    seconds(0.2);
    EXPECT_TRUE(e->IsDead);
}

TEST_F(Explosives, ABombTouchingAnAllyLosesTheLevel) {
    place("Ally", {0, -3.8});
    // The 30-second fuse rules out an explosion, so the loss can only come from the touch.
    bomb({0, 0})->DelayTime = 30;
    gm().KnifeOfLevel = 2;
    seconds(1);
    EXPECT_TRUE(gm().GameOver);
    EXPECT_EQ(gm().KnifeOfLevel, 0);
}

TEST_F(Explosives, RemovingAnyBombShortensTheList) {
    Pyxa_BombScript* first = bomb({-3, -4});
    Pyxa_BombScript* second = bomb({3, -4});
    // Neither bomb goes off during the test, so the list has to shrink through the destruction
    // itself, here with the later entry removed first.
    first->DelayTime = second->DelayTime = 30;
    destroy(&second->gameObject());
    frames(1);
    EXPECT_EQ(gm().bombs.size(), 1u);
    destroy(&first->gameObject());
    frames(1);
    EXPECT_TRUE(gm().bombs.empty());
}

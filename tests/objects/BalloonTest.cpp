// Balloon shots tie themselves once to what they may lift, float it up, reuse joints that lost their
// balloon, and die on spikes.
#include "ObjectsFixture.h"
#include "engine/physics/DistanceJoint2D.h"
#include "objects/Pyxa_Baloon.h"
#include "objects/Pyxa_Baloon2.h"

using namespace eng;

// Balloons are placed or dropped in the stage, the physics runs, and the joints they end up with
// are inspected. The shot, Pyxa_Baloon2, leaves a DistanceJoint2D on the body it strikes, while
// Pyxa_Baloon connects a hinge of its own. drop runs one frame before it launches, so the start
// step is over when the velocity is set. Names matter to the outcome: a plain box called SpikeBall
// acts as spikes, and one called TNT is not lifted by the hinge balloon.
struct Balloons : test::ObjectsFixture {
    // A balloon shot dropped fast onto whatever lies below it.
    Pyxa_Baloon2* drop(Vec2 at) {
        GameObject* b = place("BaloonShot", at);
        frames(1); // its start step
        launch(b, {0, -12});
        return b->getComponent<Pyxa_Baloon2>();
    }
};

TEST_F(Balloons, AttachesOnceToACrateAndLiftsIt) {
    GameObject* crate = place("Crate", {0, -4});
    GameObject* wall = box("Wall", {6, -3}, {1, 3});
    Pyxa_Baloon2* onWall = drop({6, 0});
    Pyxa_Baloon2* b = drop({0, -1.5});
    EXPECT_EQ(b->gameObject().name, "empty");
    EXPECT_FLOAT_EQ(b->transform().localScale().x, 0.15f);
    seconds(0.5);
    // An unmarked body leaves the shot small and flying under its flight name.
    EXPECT_FALSE(onWall->Collided);
    EXPECT_EQ(onWall->gameObject().name, "empty");
    EXPECT_TRUE(wall->getComponents<DistanceJoint2D>().empty());

    ASSERT_TRUE(b->Collided);
    EXPECT_EQ(b->gameObject().name, "Baloon");
    // The joint sits on the crate and points at the balloon, so it can outlive the balloon; the
    // takeover test below depends on that.
    auto joints = crate->getComponents<DistanceJoint2D>();
    ASSERT_EQ(joints.size(), 1u);
    EXPECT_FLOAT_EQ(joints[0]->distance, 2);
    EXPECT_EQ(joints[0]->connectedBody.get(), b->getComponent<Rigidbody2D>());
    // A negative gravity scale turns the pull upwards, which is what lifts the crate through the
    // joint.
    EXPECT_FLOAT_EQ(b->getComponent<Rigidbody2D>()->gravityScale(), -20);
    ASSERT_TRUE(b->incomingObjpt);
    // The attachment point is a child of the crate and so moves along with it.
    EXPECT_EQ(b->incomingObjpt->parent(), crate);

    // Taken after the attachment, so only the rise caused by the balloon counts.
    float y0 = crate->transform().position().y;
    seconds(2);
    EXPECT_GT(crate->transform().position().y, y0 + 2) << "the crate is lifted";
    EXPECT_GT(b->transform().localScale().x, 0.2f) << "the balloon inflates";
    EXPECT_EQ(crate->getComponents<DistanceJoint2D>().size(), 1u) << "later touches attach nothing";
}

// The crate still carries the joint of the destroyed balloon. The second shot reconnects that one
// and adds its own, which gives two joints, both tied to the second balloon at distance 2.
TEST_F(Balloons, ALaterBalloonTakesOverTheJointOfAPoppedOne) {
    GameObject* crate = place("Crate", {0, -4});
    Pyxa_Baloon2* first = drop({0, -1.5});
    seconds(0.3);
    ASSERT_TRUE(first->Collided);
    destroy(&first->gameObject()); // popped
    frames(1);
    GameObject* floor = engine->find("Floor");
    floor->transform().setPosition({0, 50}); // out of the way: the crate falls back to be hit again
    // Clears the speed left from the first lift, so that the shot aimed 2.5 units above the crate
    // can catch up with it.
    crate->getComponent<Rigidbody2D>()->setVelocity({0, 0});
    GameObject* second = &drop(crate->transform().position() + Vec2{0, 2.5f})->gameObject();
    seconds(0.3);
    ASSERT_TRUE(second->getComponent<Pyxa_Baloon2>()->Collided);
    auto joints = crate->getComponents<DistanceJoint2D>();
    ASSERT_EQ(joints.size(), 2u);
    for (auto* j : joints) {
        EXPECT_EQ(j->connectedBody.get(), second->getComponent<Rigidbody2D>());
        EXPECT_FLOAT_EQ(j->distance, 2);
    }
}

TEST_F(Balloons, ASpikedBallAttachesTheShotAndThenRemovesIt) {
    GameObject* spiky = box("SpikeBall", {0, -3}, {2, 1});
    // The Ref turns false once the shot is destroyed; a raw pointer could not be tested after
    // that.
    Ref<GameObject> shot = &drop({0, -1})->gameObject();
    // Stops at the first frame without the shot, and gives up after 60 so that a surviving shot
    // fails the test instead of hanging it.
    for (int i = 0; i < 60 && shot; ++i)
        frames(1);
    EXPECT_FALSE(shot) << "removed at the end of the frame of the touch";
    EXPECT_EQ(spiky->getComponents<DistanceJoint2D>().size(), 1u) << "the same contact still attached it";
    EXPECT_EQ(spiky->childCount(), 1u) << "the holder point stays on the body";
}

// Two equal set-ups stand ten units apart, each with a balloon two units above its box, so neither
// balloon can reach the other's target. The balloon is called Bomb until it attaches and Baloon
// afterwards.
TEST_F(Balloons, HingeBalloonLiftsOnlyFigureCrateAndAllyNames) {
    GameObject* tnt = box("TNT", {-5, -4}, {1, 1}, "Dynamic");
    GameObject* crate = place("Crate", {5, -4});
    GameObject* a = place("HingeBaloon", {-5, -2});
    GameObject* b = place("HingeBaloon", {5, -2});
    frames(1);
    EXPECT_EQ(a->name, "Bomb");
    EXPECT_FLOAT_EQ(a->transform().localScale().x, 0.2f);
    seconds(1);
    EXPECT_FALSE(a->getComponent<Pyxa_Baloon>()->Collided) << "TNT is not lifted by this variant";
    EXPECT_EQ(a->name, "Bomb");
    auto* hb = b->getComponent<Pyxa_Baloon>();
    ASSERT_TRUE(hb->Collided);
    EXPECT_EQ(b->name, "Baloon");
    EXPECT_TRUE(hb->thisHingeJoint->enabled());
    EXPECT_EQ(hb->thisHingeJoint->connectedBody.get(), crate->getComponent<Rigidbody2D>());
    EXPECT_NEAR(b->transform().localScale().x, 1, 1e-3) << "full size one second after attaching";
    (void)tnt;
}

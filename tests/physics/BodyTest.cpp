// Rigid bodies: forces, mass, poses between body and transform, time scale, adding and removing bodies.
#include "PhysicsFixture.h"
#include "engine/physics/Box2D.h"

using namespace eng;
using test::kGround;

// Each test loads a small JSON scene, advances it in fixed steps and compares components and
// transforms with the Box2D bodies behind them. Poses travel both ways: a step writes a simulated
// body's motion to its transform, and a transform moved by game code is taken up by the body in
// the next step. That is why the tests step once after moving something and before reading it.
// Expected values come from a fixed step of 0.02 s, so 50 steps make one second.
struct Bodies : test::PhysicsTest {};

TEST_F(Bodies, ForceActsDuringExactlyTheNextFixedStep) {
    objects(R"({"name":"B","components":[{"type":"Rigidbody2D","mass":2,"gravityScale":0},
                                         {"type":"CircleCollider2D"}]})");
    steps(1);
    auto* rb = comp<Rigidbody2D>("B");
    EXPECT_FLOAT_EQ(Box2DAccess::body(*rb)->GetMass(), 2.0f);

    rb->addForce({10, 0}); // a = 5, for one step of 0.02 s
    steps(1);
    EXPECT_NEAR(rb->velocity().x, 0.1f, 1e-5f);
    // The force is gone after one step. Had it stayed, three more steps would have brought the
    // speed to 0.4.
    steps(3);
    EXPECT_NEAR(rb->velocity().x, 0.1f, 1e-5f);

    // A frame without a fixed step keeps the force for the step that follows.
    rb->addForce({10, 0});
    // Half a fixed step: no physics runs yet, so the velocity must not change. The second half
    // completes 0.02 s, and the kept force then adds its 0.1.
    engine->step(0.01f);
    EXPECT_NEAR(rb->velocity().x, 0.1f, 1e-5f);
    engine->step(0.01f);
    EXPECT_NEAR(rb->velocity().x, 0.2f, 1e-5f);

    // An impulse changes the velocity at once.
    rb->addImpulse({2, 0});
    // Impulse over mass is 2 / 2 = 1, added to 0.2 without a step in between.
    EXPECT_NEAR(rb->velocity().x, 1.2f, 1e-5f);
}

TEST_F(Bodies, MassIsTheBodysWholeMassAcrossColliders) {
    objects(
        R"({"name":"B","components":[{"type":"Rigidbody2D","mass":3},{"type":"BoxCollider2D","size":[2,1]},
                                         {"type":"CircleCollider2D","radius":1,"density":4}],
               "children":[{"name":"Arm","position":[3,0],"components":[{"type":"BoxCollider2D"}]}]})");
    steps(1);
    auto* rb = comp<Rigidbody2D>("B");
    // The body's mass is the total for its own box and circle and for the child's box, whatever
    // their areas and the circle's density of 4 would add up to.
    EXPECT_FLOAT_EQ(Box2DAccess::body(*rb)->GetMass(), 3.0f);
    rb->setMass(5);
    EXPECT_FLOAT_EQ(Box2DAccess::body(*rb)->GetMass(), 5.0f);
    // Switching type and freezing rotation keep it.
    rb->setBodyType(RigidbodyType2D::Kinematic);
    // Box2D gives a body mass only while it is dynamic and works it out again from the fixtures
    // when the type or fixed rotation changes. The set mass of 5 therefore has to be applied again
    // after each of these calls.
    rb->setBodyType(RigidbodyType2D::Dynamic);
    rb->setFreezeRotation(true);
    EXPECT_FLOAT_EQ(Box2DAccess::body(*rb)->GetMass(), 5.0f);
}

TEST_F(Bodies, DataFieldsReachTheBody) {
    objects(
        R"({"name":"B","position":[1,2],"rotation":30,"components":[{"type":"Rigidbody2D","bodyType":"Kinematic",
               "simulated":false,"linearDrag":0.5,"angularDrag":0.7,"gravityScale":-2,"freezeRotation":true,
               "bullet":true,"velocity":[3,4],"angularVelocity":90}]})");
    auto* rb = comp<Rigidbody2D>("B");
    b2Body* b = Box2DAccess::body(*rb);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetType(), b2_kinematicBody);
    EXPECT_FALSE(b->IsEnabled());
    EXPECT_FLOAT_EQ(b->GetLinearDamping(), 0.5f);
    EXPECT_FLOAT_EQ(b->GetAngularDamping(), 0.7f);
    EXPECT_FLOAT_EQ(b->GetGravityScale(), -2.0f);
    EXPECT_TRUE(b->IsFixedRotation());
    EXPECT_TRUE(b->IsBullet());
    EXPECT_FLOAT_EQ(rb->velocity().y, 4.0f);
    // The component speaks degrees while Box2D keeps radians, so 90 makes a round trip through
    // about 1.5708. The tolerance covers the rounding.
    EXPECT_NEAR(rb->angularVelocity(), 90.0f, 1e-3f);
    EXPECT_NEAR(rb->position().x, 1.0f, 1e-6f);
    EXPECT_NEAR(rb->rotation(), 30.0f, 1e-4f);

    // An unknown body type must stop the load with a DataError instead of falling back to some
    // default type.
    EXPECT_THROW(objects(R"({"name":"C","components":[{"type":"Rigidbody2D","bodyType":"Floating"}]})"),
                 DataError);
}

TEST_F(Bodies, DynamicBodiesWriteTheirPoseAndFollowATeleport) {
    objects(std::string(kGround) + R"(,{"name":"Box","position":[0,3],"components":[{"type":"Rigidbody2D"},
                                      {"type":"BoxCollider2D"}]})");
    // Falling 2.5 units takes about 0.71 s, or 36 steps, which leaves the rest of the 60 for
    // settling.
    steps(60);
    EXPECT_NEAR(pos("Box").y, 0.5f, 0.03f); // resting on the floor
    obj("Box")->transform().setPosition({4, 6});
    steps(1);
    EXPECT_NEAR(comp<Rigidbody2D>("Box")->position().x, 4.0f, 1e-4f);
    // One step from rest drops the box by only 9.81 * 0.02 * 0.02, about 0.004. The two bounds
    // show that it was moved to 6 first and then went on falling from there.
    EXPECT_LT(pos("Box").y, 6.0f);
    EXPECT_GT(pos("Box").y, 5.9f);
}

TEST_F(Bodies, KinematicBodySweptByItsTransformCarriesWhatRestsOnIt) {
    // The crate starts in contact: half the lift's height, 0.25, plus half its own, 0.5, gives
    // 0.75.
    objects(R"({"name":"Lift","components":[{"type":"Rigidbody2D","bodyType":"Kinematic"},
                                            {"type":"BoxCollider2D","size":[6,0.5]}]},
               {"name":"Crate","position":[0,0.75],"components":[{"type":"Rigidbody2D"},
                                            {"type":"BoxCollider2D","friction":1}]})");
    steps(10);
    float crateX = pos("Crate").x;
    GameObject* lift = obj("Lift");
    for (int i = 0; i < 50; ++i) { // 1 unit per second for one second, moved by game code
        lift->transform().setPosition(lift->transform().position() + Vec2{0.02f, 0});
        steps(1);
    }
    EXPECT_NEAR(comp<Rigidbody2D>("Lift")->position().x, 1.0f, 1e-4f);
    EXPECT_NEAR(pos("Lift").x, 1.0f, 1e-4f);
    EXPECT_NEAR(pos("Crate").x - crateX, 1.0f, 0.1f); // friction took it along: the lift moved, not jumped
    // The speed used to sweep the lift to its new place must not stay on the body, or the lift
    // would drift on when game code stops moving it.
    EXPECT_NEAR(comp<Rigidbody2D>("Lift")->velocity().x, 0.0f, 1e-6f);
}

TEST_F(Bodies, TimeScaleZeroFreezesPhysics) {
    objects(
        R"({"name":"B","position":[0,10],"components":[{"type":"Rigidbody2D"},{"type":"CircleCollider2D"}]})");
    steps(5);
    float y = pos("B").y;
    long long taken = world().stepCount();
    engine->time.timeScale = 0;
    steps(20);
    // The step count proves that no physics step ran at all. An unchanged height alone could also
    // come from steps that moved nothing.
    EXPECT_EQ(world().stepCount(), taken);
    EXPECT_EQ(pos("B").y, y);
    engine->time.timeScale = 1;
    steps(1);
    EXPECT_LT(pos("B").y, y);
}

TEST_F(Bodies, BulletFlagStopsAFastBodyAtAThinMovingWall) {
    for (bool bullet : {false, true}) {
        SCOPED_TRACE(bullet ? "bullet" : "not a bullet");
        // The wall has to be dynamic. Box2D sweeps a fast body against static and kinematic ones
        // anyway, but against another dynamic body only if one of the two is a bullet.
        objects(std::string(R"({"name":"Wall","position":[5,0],"components":[{"type":"Rigidbody2D","mass":100,
                   "gravityScale":0},{"type":"BoxCollider2D","size":[0.1,4]}]},
                 {"name":"Shot","components":[{"type":"Rigidbody2D","gravityScale":0,"velocity":[400,0],"bullet":)") +
                (bullet ? "true" : "false") + R"(},{"type":"CircleCollider2D","radius":0.1}]})");
        steps(5);
        // One check serves both turns: the bullet must still be left of the wall, and the plain
        // body must have passed through it.
        EXPECT_EQ(pos("Shot").x < pos("Wall").x, bullet);
    }
}

TEST_F(Bodies, AddingAndRemovingTheBodyAtRunTime) {
    objects(std::string(kGround) +
            R"(,{"name":"Crate","position":[0,3],"components":[{"type":"BoxCollider2D"}]})");
    steps(10);
    auto* box = comp<BoxCollider2D>("Crate");
    EXPECT_EQ(box->attachedRigidbody(), nullptr);
    EXPECT_EQ(pos("Crate").y, 3.0f); // a plain collider is static

    auto* rb = obj("Crate")->addComponent<Rigidbody2D>();
    steps(60);
    EXPECT_EQ(box->attachedRigidbody(), rb);
    EXPECT_NEAR(pos("Crate").y, 0.5f, 0.03f);

    // The component goes away during the following step, so the collider is looked at only after
    // that.
    engine->destroy(rb);
    steps(1);
    EXPECT_EQ(box->attachedRigidbody(), nullptr);
    // Its own static body now follows the transform.
    obj("Crate")->transform().setPosition({10, 5});
    steps(1);
    EXPECT_TRUE(box->overlapPoint({10, 5}));
    EXPECT_FALSE(box->overlapPoint({0, 0.5f}));
}

TEST_F(Bodies, InactiveObjectHasNoBodyUntilActiveAgain) {
    objects(
        R"({"name":"B","position":[0,10],"components":[{"type":"Rigidbody2D"},{"type":"CircleCollider2D"}]})");
    steps(5);
    auto* rb = comp<Rigidbody2D>("B");
    obj("B")->setActive(false);
    // Body and fixtures leave the world within setActive itself, as no step runs before these
    // checks.
    EXPECT_FALSE(rb->inWorld());
    EXPECT_TRUE(Box2DAccess::fixtures(*comp<CircleCollider2D>("B")).empty());
    float y = pos("B").y;
    steps(10);
    EXPECT_EQ(pos("B").y, y);
    obj("B")->setActive(true);
    steps(1);
    ASSERT_TRUE(rb->inWorld());
    EXPECT_EQ(Box2DAccess::fixtures(*comp<CircleCollider2D>("B")).size(), 1u);
    // Five steps of falling give about -0.98 and the sixth brings it to -1.18. A body that started
    // again from rest would have only -0.2 after one step.
    EXPECT_LT(rb->velocity().y, -0.5f); // the fall's velocity was kept
}

TEST_F(Bodies, NotSimulatedBodyFollowsItsParent) {
    objects(R"({"name":"Crate","components":[{"type":"Rigidbody2D","bodyType":"Kinematic","velocity":[1,0]},
                                             {"type":"BoxCollider2D"}],
               "children":[{"name":"Blade","position":[0,1],"components":[{"type":"Rigidbody2D","simulated":false},
                                             {"type":"BoxCollider2D","size":[0.2,0.2]}]}]})");
    steps(50);
    EXPECT_NEAR(pos("Crate").x, 1.0f, 1e-4f);
    EXPECT_NEAR(pos("Crate/Blade").x, 1.0f, 1e-4f); // carried by the hierarchy, not by gravity
    EXPECT_NEAR(pos("Crate/Blade").y, 1.0f, 1e-4f);
}

TEST_F(Bodies, ASleepingBodyStillTakesAMoveAShapeChangeAndItsParentsMotion) {
    objects(std::string(kGround) + R"(,{"name":"Crate","position":[0,0.5],
               "components":[{"type":"Rigidbody2D"},{"type":"BoxCollider2D"}]},
             {"name":"Cart","components":[{"type":"Rigidbody2D","gravityScale":0,"velocity":[1,0]},
                                          {"type":"CircleCollider2D","isTrigger":true}],
              "children":[{"name":"Rider","position":[0,5],"components":[{"type":"Rigidbody2D","gravityScale":0},
                                          {"type":"CircleCollider2D","isTrigger":true}]}]})");
    auto* crate = comp<Rigidbody2D>("Crate");
    // Falling asleep takes a stretch of stillness, so the loop waits up to four seconds, and the
    // assert stops the test if the crate never gets there.
    for (int i = 0; i < 200 && !crate->isSleeping(); ++i)
        steps(1);
    ASSERT_TRUE(crate->isSleeping());
    auto* box = comp<BoxCollider2D>("Crate");
    box->setSize({2, 1});
    steps(1);
    b2AABB bounds = Box2DAccess::fixtures(*box).at(0)->GetAABB(0);
    // The tolerance leaves room for the thin skin Box2D adds around polygons.
    EXPECT_NEAR(bounds.upperBound.x - bounds.lowerBound.x, 2.0f, 0.05f);
    obj("Crate")->transform().setPosition({3, 0.5f});
    steps(1);
    EXPECT_NEAR(crate->position().x, 3.0f, 1e-4f);
    // The rider rests in its own body, yet its object is carried by the cart's.
    steps(50);
    EXPECT_TRUE(comp<Rigidbody2D>("Cart/Rider")->isSleeping());
    Vec2 cart = pos("Cart");
    EXPECT_GT(cart.x, 1.0f);
    // The cart covers 0.02 per step, so 0.03 allows the rider's body to lag one step behind but
    // not two.
    EXPECT_NEAR(comp<Rigidbody2D>("Cart/Rider")->position().x, cart.x, 0.03f);
}

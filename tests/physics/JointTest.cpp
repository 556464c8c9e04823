// Joints: hinges and distance joints to bodies or the world, enabling, reconnecting, breaking.
#include "PhysicsFixture.h"
#include "engine/physics/Box2D.h"

using namespace eng;

// Follows joints through their life: made from component data, switched off and on, tied to
// another body, broken by load and left without a partner. The component outlives its Box2D joint,
// and built() tells whether that joint exists at the moment. Making it is put off until the bodies
// are there and physics flushes, so the tests step or run a query before they expect it. With no
// connected body in the data, a joint holds on to the world.
struct Joints : test::PhysicsTest {};

TEST_F(Joints, DisabledHingeReleasesItsBodyAndEnablingHoldsItAgain) {
    objects(
        R"({"name":"Bob","position":[0,-2],"components":[{"type":"Rigidbody2D"},{"type":"CircleCollider2D"},
               {"type":"HingeJoint2D","anchor":[0,2]}]})");
    auto* hinge = comp<HingeJoint2D>("Bob");
    steps(50);
    ASSERT_TRUE(hinge->built());
    // Bob's position (0,-2) plus the anchor (0,2) puts the pivot at the world origin.
    EXPECT_NEAR(hinge->connectedAnchor.x, 0.0f, 1e-5f); // anchored to the world where it was made
    EXPECT_NEAR(hinge->connectedAnchor.y, 0.0f, 1e-5f);
    EXPECT_NEAR(pos("Bob").y, -2.0f, 0.01f);
    EXPECT_NEAR(hinge->reactionForce().y, 9.81f, 0.1f); // it carries the weight

    hinge->setEnabled(false);
    // Releasing takes effect at once, without a step.
    EXPECT_FALSE(hinge->built());
    steps(25);
    float fallen = pos("Bob").y;
    // Half a second of free fall covers more than 1.2 units, from -2 to below -3.2.
    EXPECT_LT(fallen, -3.0f);

    hinge->setEnabled(true); // made again where the body is now
    steps(1);
    float y = pos("Bob").y;
    steps(25);
    // The world anchor was worked out afresh. With the old one at the origin, Bob would have been
    // pulled back up to -2.
    EXPECT_NEAR(pos("Bob").y, y, 0.05f);
}

TEST_F(Joints, HingeToAConnectedBodyAndReconnecting) {
    objects(R"({"name":"Post","position":[0,0],"components":[{"type":"Rigidbody2D","bodyType":"Kinematic"},
                                                             {"type":"BoxCollider2D","size":[0.2,0.2]}]},
               {"name":"Post2","position":[6,0],"components":[{"type":"Rigidbody2D","bodyType":"Static"},
                                                              {"type":"BoxCollider2D","size":[0.2,0.2]}]},
               {"name":"Arm","position":[1,0],"components":[{"type":"Rigidbody2D"},{"type":"BoxCollider2D","size":[2,0.2]},
                 {"type":"HingeJoint2D","connectedBody":"Post","anchor":[-1,0],"useLimits":true,
                  "lowerAngle":-30,"upperAngle":30}]})");
    auto* hinge = comp<HingeJoint2D>("Arm");
    steps(100);
    // The arm's left end sits on the post and its right end swings down, which is a negative
    // angle. The post doesn't turn, so the joint angle equals the arm's own rotation.
    EXPECT_NEAR(hinge->jointAngle(), -30.0f, 1.5f); // hangs at its lower limit
    EXPECT_NEAR(comp<Rigidbody2D>("Arm")->rotation(), -30.0f, 1.5f);

    // With automatic anchors the pivot would be placed where the arm is now. Switched off, (0,0)
    // means the second post's centre, and the arm has to come to it.
    hinge->autoConfigureConnectedAnchor = false;
    hinge->connectedAnchor = {0, 0};
    hinge->anchor = {1, 0};
    hinge->useLimits = false;
    hinge->setConnectedBody(comp<Rigidbody2D>("Post2"));
    steps(100);
    ASSERT_TRUE(hinge->built());
    EXPECT_EQ(Box2DAccess::joint(*hinge)->GetBodyA(), Box2DAccess::body(*comp<Rigidbody2D>("Post2")));
    // The arm's right end is now pinned to the second post.
    Vec2 end = obj("Arm")->transform().transformPoint({1, 0});
    EXPECT_NEAR(end.x, 6.0f, 0.02f);
    EXPECT_NEAR(end.y, 0.0f, 0.02f);
}

TEST_F(Joints, DistanceJointKeepsItsLengthOrOnlyItsMaximum) {
    for (bool maxOnly : {false, true}) {
        SCOPED_TRACE(maxOnly ? "max distance only" : "fixed distance");
        objects(std::string(
                    R"({"name":"Bob","position":[3,0],"components":[{"type":"Rigidbody2D","gravityScale":0},
                   {"type":"CircleCollider2D","radius":0.2},{"type":"DistanceJoint2D","maxDistanceOnly":)") +
                (maxOnly ? "true" : "false") + "}]}");
        steps(1);
        auto* joint = comp<DistanceJoint2D>("Bob");
        EXPECT_NEAR(joint->distance, 3.0f, 1e-4f);
        comp<Rigidbody2D>("Bob")->setVelocity({-2, 0}); // towards the anchor
        steps(25);
        // Half a second at 2 units per second covers 1 unit. A rope-like joint lets Bob come in
        // from 3 to 2, while a fixed one holds him at 3.
        float d = pos("Bob").length();
        if (maxOnly)
            EXPECT_NEAR(d, 2.0f, 0.05f);
        else
            EXPECT_NEAR(d, 3.0f, 0.02f);
        comp<Rigidbody2D>("Bob")->setVelocity({5, 0}); // away: never beyond the length
        steps(25);
        // Unhindered, 5 units per second would add 2.5 units, so both kinds of joint have to stop
        // him here.
        EXPECT_LT(pos("Bob").length(), 3.02f);
    }
}

TEST_F(Joints, TooStrongAPullBreaksTheJoint) {
    objects(R"({"name":"Weight","components":[{"type":"Rigidbody2D","mass":10},{"type":"BoxCollider2D"},
               {"type":"HingeJoint2D","breakForce":50}]},
               {"name":"Light","position":[3,0],"components":[{"type":"Rigidbody2D","mass":1},{"type":"BoxCollider2D"},
               {"type":"HingeJoint2D","breakForce":50}]})");
    steps(3);
    EXPECT_EQ(comp<HingeJoint2D>("Weight"), nullptr); // 98 N > 50 N: the component went
    // The light one pulls with only 1 * 9.81 = 9.81 N, well under its limit of 50.
    EXPECT_NE(comp<HingeJoint2D>("Light"), nullptr);
    steps(20);
    EXPECT_LT(pos("Weight").y, -0.5f);
    EXPECT_NEAR(pos("Light").y, 0.0f, 0.01f);
}

TEST_F(Joints, JointWaitsForItsBodiesAndGoesSlackWhenTheConnectedBodyIsDestroyed) {
    // The joint is listed before its own rigid body and names an object that comes later, so
    // neither body exists when it is read. The crate has no gravity, which leaves the balloon's
    // pull as the only thing that can lift it.
    objects(R"({"name":"Crate","components":[{"type":"DistanceJoint2D","connectedBody":"Balloon",
                                              "autoConfigureDistance":false,"distance":2},
                                             {"type":"Rigidbody2D","gravityScale":0},{"type":"BoxCollider2D"}]},
               {"name":"Balloon","position":[0,2],"components":[{"type":"Rigidbody2D","gravityScale":-1},
                                             {"type":"CircleCollider2D","radius":0.3}]})");
    auto* joint = comp<DistanceJoint2D>("Crate");
    steps(50);
    ASSERT_TRUE(joint->built());
    EXPECT_GT(pos("Crate").y, 0.3f); // lifted
    EXPECT_NEAR((pos("Balloon") - pos("Crate")).length(), 2.0f, 0.02f);
    engine->destroy(obj("Balloon"));
    steps(1);
    EXPECT_FALSE(joint->built());
    // The reference to the destroyed body tests as empty. The joint then stays unbuilt and does
    // not tie the crate to the world instead.
    EXPECT_FALSE(joint->connectedBody);
    // A new balloon ties on again.
    GameObject* b2 = engine->createObject("Balloon2");
    // Two units above the crate matches the joint's set distance, so tying on gives no jerk.
    b2->transform().setPosition(pos("Crate") + Vec2{0, 2});
    auto* rb = b2->addComponent<Rigidbody2D>();
    b2->addComponent<CircleCollider2D>();
    joint->setConnectedBody(rb);
    steps(1);
    EXPECT_TRUE(joint->built());
}

TEST_F(Joints, AJointIsMadeAtThePhysicsFlushNotInTheFrameStep) {
    objects(R"({"name":"Bob","position":[0,-2],"components":[{"type":"Rigidbody2D"},{"type":"CircleCollider2D"},
               {"type":"HingeJoint2D","anchor":[0,2]}]})");
    auto* hinge = comp<HingeJoint2D>("Bob");
    engine->time.timeScale = 0; // frames without a physics step
    steps(3);
    EXPECT_FALSE(hinge->built());
    // The ray's result doesn't matter. Queries apply pending changes first, so the joint appears
    // even though time stands still.
    Physics2D::raycast({5, 5}, {1, 0}, 1); // any query flushes
    EXPECT_TRUE(hinge->built());
}

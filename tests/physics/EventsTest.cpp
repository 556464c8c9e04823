// Contact and trigger events: who receives them, what they carry, and how often they come.
#include "PhysicsFixture.h"

using namespace eng;
using test::ContactLog;
using test::kGround;

struct Events : test::PhysicsTest {};

// The crate's bottom starts 0.3 above the floor, so it falls for about 0.25 s before the first
// touch. The same touch is then read from both sides: each log must describe the other object,
// with the relative velocity turned round.
TEST_F(Events, CollisionCarriesBothSidesAndWorldContactPoints) {
    objects(test::cat(
        R"({"name":"Ground","position":[0,-0.5],"components":[{"type":"BoxCollider2D","size":[40,1]},
                                                                 {"type":"ContactLog"}]},)",
        R"({"name":"Crate","position":[5,0.8],"components":[{"type":"Rigidbody2D"},{"type":"BoxCollider2D"},
                                                                 {"type":"ContactLog"}]})"));
    auto* crateLog = comp<ContactLog>("Crate");
    // Stops at the first event, so the checks below see the moment of landing. The bound of 30
    // steps is 0.6 s, more than twice the fall, and keeps a lost event from looping forever.
    for (int i = 0; i < 30 && crateLog->collisions.empty(); ++i)
        steps(1);
    ASSERT_EQ(crateLog->collisions.size(), 1u);
    const Collision2D& c = crateLog->collisions[0];
    // The names are seen from the receiver: collider is the one it ran into, otherCollider is its
    // own.
    EXPECT_EQ(c.collider, comp<BoxCollider2D>("Ground"));
    EXPECT_EQ(c.otherCollider, comp<BoxCollider2D>("Crate"));
    // The ground has a collider but no Rigidbody2D, so only the body is null; collider and
    // gameObject are still filled in.
    EXPECT_EQ(c.rigidbody, nullptr);
    EXPECT_EQ(c.gameObject, obj("Ground"));
    // A box lying flat touches at two corners, here x = 4.5 and x = 5.5. The bounds below leave
    // 0.05 of slack around them, and the points are in world space, not relative to the crate at x
    // = 5.
    ASSERT_EQ(c.contacts.size(), 2u);
    for (Vec2 p : c.contacts) {
        EXPECT_NEAR(p.y, 0.0f, 0.05f);
        EXPECT_GT(p.x, 4.45f);
        EXPECT_LT(p.x, 5.55f);
    }
    EXPECT_GT(c.relativeVelocity.y, 0.5f); // the floor rises towards the falling crate

    auto* groundLog = comp<ContactLog>("Ground");
    ASSERT_EQ(groundLog->collisions.size(), 1u);
    EXPECT_EQ(groundLog->collisions[0].rigidbody, comp<Rigidbody2D>("Crate"));
    EXPECT_EQ(groundLog->collisions[0].gameObject, obj("Crate"));
    // The sign flips for the ground's log, because the velocity is that of the other object
    // relative to the receiver and the crate comes down.
    EXPECT_LT(groundLog->collisions[0].relativeVelocity.y, -0.5f);

    steps(30); // resting: no new touch
    EXPECT_EQ(crateLog->collisions.size(), 1u);
}

// The collider sits on the child and the rigidbody on the parent, so one touch has two receiving
// objects. The foot's bottom starts at 1 - 0.5 - 0.25 = 0.25 and lands after about 0.23 s, well
// within the 40 steps.
TEST_F(Events, ColliderObjectAndBodyObjectBothReceiveDisabledComponentsToo) {
    objects(std::string(kGround) + R"(,{"name":"Body","position":[0,1],
               "components":[{"type":"Rigidbody2D"},{"type":"ContactLog"},{"type":"ContactLog","enabled":false}],
               "children":[{"name":"Foot","position":[0,-0.5],"components":[{"type":"CircleCollider2D","radius":0.25},
                                                                           {"type":"ContactLog"}]}]})");
    steps(40);
    // The order is that of the scene data: logs[0] is the enabled one and logs[1] the disabled
    // one. Disabling a component does not stop its collision events.
    auto logs = obj("Body")->getComponents<ContactLog>();
    EXPECT_EQ(logs[0]->collisions.size(), 1u);
    EXPECT_EQ(logs[1]->collisions.size(), 1u);
    auto* foot = comp<ContactLog>("Body/Foot");
    ASSERT_EQ(foot->collisions.size(), 1u);
    EXPECT_EQ(foot->collisions[0].otherCollider, comp<CircleCollider2D>("Body/Foot"));
    // A circle on a flat floor has a single contact point, where a box has two.
    EXPECT_EQ(foot->collisions[0].contacts.size(), 1u);
}

// The ball covers 4 * 0.02 = 0.08 per step, so 75 steps take it 6 units, from x = -3 to x = 3. The
// zone ends at x = 1 and the grown ball has a radius of about 0.44, so the overlap has both begun
// and ended by then.
TEST_F(Events, TriggerIsEnteredOncePerOverlap) {
    objects(
        R"({"name":"Zone","components":[{"type":"BoxCollider2D","size":[2,2],"isTrigger":true},{"type":"ContactLog"}]},
               {"name":"Ball","position":[-3,0],"components":[{"type":"Rigidbody2D","gravityScale":0,"velocity":[4,0]},
                                                           {"type":"CircleCollider2D","radius":0.25},{"type":"ContactLog"}]})");
    auto* zone = comp<ContactLog>("Zone");
    auto* ball = comp<ContactLog>("Ball");
    GameObject* b = obj("Ball");
    for (int i = 0; i < 75; ++i) { // through the zone and out, inflating as it goes (fixtures rebuilt)
        // A new scale on each step changes the circle's size while it is inside the zone. The
        // rebuilt shape must carry on the same overlap rather than report a second entry.
        float s = 1 + i * 0.01f;
        b->transform().setLocalScale({s, s});
        steps(1);
    }
    EXPECT_GT(pos("Ball").x, 2.0f);
    EXPECT_EQ(zone->triggers, std::vector<std::string>{"Ball"});
    EXPECT_EQ(ball->triggers, std::vector<std::string>{"Zone"});
    // An overlap with a trigger goes to onTriggerEnter alone, on both sides.
    EXPECT_TRUE(zone->collisions.empty());
    EXPECT_TRUE(ball->collisions.empty());

    // The first overlap has ended, so the way back counts as a new one. The same 75 steps return
    // the ball to about x = -3, through the whole zone.
    comp<Rigidbody2D>("Ball")->setVelocity({-4, 0}); // back through: a second overlap
    steps(75);
    EXPECT_EQ(zone->triggers.size(), 2u);
}

// The crate starts exactly on the floor, so the touch is there within the first steps. Changes
// that rebuild the shape or the body must keep it at one event; switching the collider off ends
// it, and the next contact is a second event.
TEST_F(Events, TouchSurvivesARebuildButNotADisable) {
    objects(std::string(kGround) + R"(,{"name":"Crate","position":[0,0.5],
               "components":[{"type":"Rigidbody2D"},{"type":"BoxCollider2D"},{"type":"ContactLog"}]})");
    steps(5);
    auto* log = comp<ContactLog>("Crate");
    ASSERT_EQ(log->collisions.size(), 1u);
    auto* box = comp<BoxCollider2D>("Crate");
    box->setSize({1.01f, 1}); // rebuilt while touching: the same touch
    steps(2);
    // No step runs between the two changes, so the body is dynamic again before the simulation
    // goes on and the touch must count as unbroken.
    comp<Rigidbody2D>("Crate")->setBodyType(RigidbodyType2D::Kinematic);
    comp<Rigidbody2D>("Crate")->setBodyType(RigidbodyType2D::Dynamic);
    steps(2);
    EXPECT_EQ(log->collisions.size(), 1u);
    box->setEnabled(false);
    // This step runs with the collider off, which ends the touch. Enabling it again then starts a
    // new one, although the crate has hardly moved.
    steps(1);
    box->setEnabled(true);
    steps(2);
    EXPECT_EQ(log->collisions.size(), 2u);
}

namespace {
// Removes its own body on the first touch and re-parents its object, like an arrow that sticks.
struct Sticker : Component {
    int touches = 0;
    void onCollisionEnter(const Collision2D& c) override {
        ++touches;
        // Both this and the re-parenting happen while the event is being delivered, so the
        // dispatcher must cope with a body and a hierarchy that change under it.
        destroy(getComponent<Rigidbody2D>());
        gameObject().setParent(c.gameObject);
    }
};
} // namespace

// The arrow's tip starts at x = -2.7 and the wheel's edge is at x = -1. At 0.2 per step the gap of
// 1.7 closes in about nine steps, which leaves some twenty more to show that no further touch is
// reported.
TEST_F(Events, HandlerMayRemoveItsBodyAndReparent) {
    objects(
        R"({"name":"Wheel","components":[{"type":"Rigidbody2D","bodyType":"Kinematic","angularVelocity":90},
                                             {"type":"CircleCollider2D","radius":1}]})");
    GameObject* arrow = engine->createObject("Arrow");
    arrow->transform().setPosition({-3, 0});
    auto* rb = arrow->addComponent<Rigidbody2D>();
    rb->setGravityScale(0);
    rb->setVelocity({10, 0});
    arrow->addComponent<BoxCollider2D>()->size = {0.6f, 0.1f};
    auto* sticker = arrow->addComponent<Sticker>();
    steps(30);
    EXPECT_EQ(sticker->touches, 1);
    EXPECT_EQ(arrow->parent(), obj("Wheel"));
    EXPECT_EQ(arrow->getComponent<Rigidbody2D>(), nullptr);
    // With its own body gone, the box belongs to the nearest body above it, which is now the
    // wheel's. That is also why the arrow no longer touches the wheel as a separate object.
    EXPECT_EQ(arrow->getComponent<BoxCollider2D>()->attachedRigidbody(), comp<Rigidbody2D>("Wheel"));
    // It turns with the wheel.
    Vec2 before = arrow->transform().position();
    // The wheel is centred on the origin, so length() is the distance from its axis. An equal
    // distance at a different place means the arrow was carried round, not left behind or pushed
    // away.
    steps(50);
    Vec2 after = arrow->transform().position();
    EXPECT_NEAR(before.length(), after.length(), 1e-3f);
    EXPECT_GT((after - before).length(), 0.5f);
}

namespace {
// Switches its own object off at the first touch.
struct SwitchOff : Component {
    void onCollisionEnter(const Collision2D&) override { gameObject().setActive(false); }
    void onTriggerEnter(Collider2D&) override { gameObject().setActive(false); }
};
} // namespace
// The scene data below names this type by its string, so it has to be registered. Sticker is added
// from code only and goes without.
QUIVER_COMPONENT(SwitchOff)

TEST_F(Events, DisabledComponentsHearTriggersButAnObjectSwitchedOffHearsNoMore) {
    // The zone's only listener is disabled; the ball turns itself off before its second listener.
    objects(
        R"({"name":"Zone","components":[{"type":"BoxCollider2D","size":[2,2],"isTrigger":true},
                                            {"type":"ContactLog","enabled":false}]},
           {"name":"Ball","position":[-3,0],"components":[{"type":"Rigidbody2D","gravityScale":0,"velocity":[6,0]},
                                                           {"type":"CircleCollider2D","radius":0.25},
                                                           {"type":"SwitchOff"},{"type":"ContactLog"}]})");
    // The ball's front edge has 1.75 to go at 0.12 per step, so it enters the zone at about the
    // fifteenth step.
    steps(40);
    EXPECT_EQ(comp<ContactLog>("Zone")->triggers, std::vector<std::string>{"Ball"});
    EXPECT_FALSE(obj("Ball")->activeSelf());
    // ContactLog comes after SwitchOff on the ball, so the object is already inactive when its
    // turn comes. obj() still finds the inactive ball.
    EXPECT_TRUE(obj("Ball")->getComponent<ContactLog>()->triggers.empty());
}

// The crate drops 2.5 units in about 0.7 s and is at rest after 60 steps (1.2 s). Ignoring the
// pair lets it fall some 7 units in the next 60, far below the -2 that is checked.
TEST_F(Events, IgnoredPairsPassThroughAndTouchAgainOnceRestored) {
    objects(std::string(kGround) + "," +
            R"({"name":"Crate","position":[0,3],"components":[{"type":"Rigidbody2D"},{"type":"BoxCollider2D"},
                                                             {"type":"ContactLog"}]})");
    steps(60);
    ASSERT_NEAR(pos("Crate").y, 0.5f, 0.05f); // resting on the floor
    // The pair is already touching here, so the call has to end an existing contact and not only
    // filter new ones.
    Physics2D::ignoreCollision(*comp<BoxCollider2D>("Crate"), *comp<BoxCollider2D>("Ground"));
    steps(60);
    EXPECT_LT(pos("Crate").y, -2) << "a touching pair separates: it falls through";
    EXPECT_EQ(comp<ContactLog>("Crate")->collisions.size(), 1u);

    // Restored while resting on the floor: the pair touches again.
    obj("Crate")->transform().setPosition({0, 0.5f});
    // The crate has gathered nearly 12 units per second by now. Without this reset it would hit
    // the floor at that speed instead of resting on it.
    comp<Rigidbody2D>("Crate")->setVelocity({0, 0});
    Physics2D::ignoreCollision(*comp<BoxCollider2D>("Crate"), *comp<BoxCollider2D>("Ground"), false);
    steps(30);
    EXPECT_NEAR(pos("Crate").y, 0.5f, 0.05f);
    // The ignored spell ended the first touch, so the restored contact is reported as a second
    // one.
    EXPECT_EQ(comp<ContactLog>("Crate")->collisions.size(), 2u);
}

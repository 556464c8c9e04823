// World queries, the radial force area and the debug picture.
#include "PhysicsFixture.h"

#include <algorithm>

using namespace eng;

struct Queries : test::PhysicsTest {};

// The far box comes first in the scene, so a ray that took colliders in creation order would pick
// the wrong one. The near box is a unit square at x = 3, so its face is at x = 2.5.
TEST_F(Queries, RaycastStopsAtTheFirstColliderTriggersIncluded) {
    objects(R"({"name":"Far","position":[6,0],"components":[{"type":"BoxCollider2D"}]},
               {"name":"Near","position":[3,0],"components":[{"type":"Rigidbody2D","gravityScale":0},{"type":"BoxCollider2D"}]},
               {"name":"Zone","position":[1,3],"components":[{"type":"CircleCollider2D","isTrigger":true}]})");
    steps(1);
    RaycastHit2D hit = Physics2D::raycast({0, 0}, {2, 0}, 10); // the direction need not be unit length
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.collider, comp<BoxCollider2D>("Near"));
    EXPECT_NEAR(hit.point.x, 2.5f, 0.02f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-4f);
    EXPECT_NEAR(hit.distance, 2.5f, 0.02f);
    // The fraction is taken of the distance asked for, 2.5 / 10, and not of the direction's
    // length, which is 2 here.
    EXPECT_NEAR(hit.fraction, 0.25f, 0.01f);

    // Reaches x = 2 only, short of the face at 2.5.
    EXPECT_FALSE(Physics2D::raycast({0, 0}, {1, 0}, 2));    // too short
    EXPECT_FALSE(Physics2D::raycast({0, 0}, {-1, 0}, 100)); // nothing that way
    EXPECT_FALSE(Physics2D::raycast({0, 0}, {0, 0}, 100));  // no direction
    // This ray runs straight up at x = 1 to the trigger circle centred at y = 3. The default
    // radius of 0.5 puts the hit at y = 2.5.
    hit = Physics2D::raycast({1, 0}, {0, 1}, 10);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.collider, comp<CircleCollider2D>("Zone"));
    EXPECT_NEAR(hit.point.y, 2.5f, 0.02f);

    // A disabled near box lets the ray through to the far one.
    comp<BoxCollider2D>("Near")->setEnabled(false);
    // No step runs after the box is disabled, so the query itself must take the change into
    // account.
    hit = Physics2D::raycast({0, 0}, {1, 0}, 10);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.collider, comp<BoxCollider2D>("Far"));
}

// The search circle covers x = 0.2 to 1.8. It meets the box of A, which reaches 0.5, the circle of
// A, which reaches 0.8, and the trigger B, which begins at 1.5. C begins at 4.5 and stays out.
TEST_F(Queries, OverlapCircleFindsEachColliderOnce) {
    objects(
        R"({"name":"A","components":[{"type":"BoxCollider2D"},{"type":"CircleCollider2D","offset":[0.3,0]}]},
               {"name":"B","position":[2,0],"components":[{"type":"CircleCollider2D","radius":0.5,"isTrigger":true}]},
               {"name":"C","position":[5,0],"components":[{"type":"BoxCollider2D"}]})");
    steps(1);
    auto found = Physics2D::overlapCircleAll({1, 0}, 0.8f);
    // The count is of colliders, not objects: A gives two, and a trigger counts like the rest.
    EXPECT_EQ(found.size(), 3u);
    EXPECT_EQ(std::count(found.begin(), found.end(), comp<BoxCollider2D>("C")), 0);
    // C spans y = -0.5 to 0.5, so this point is just inside. The next one lies in the gap between
    // B, which ends at 2.5, and C.
    EXPECT_EQ(Physics2D::overlapPoint({5, 0.4f}), comp<BoxCollider2D>("C"));
    EXPECT_EQ(Physics2D::overlapPoint({3.5f, 0}), nullptr);
}

// The trigger circle sets the reach of 3 and the effector the strength. Right and UpLeft are
// inside, while Outside begins at x = 5.5 and must stay exactly at rest.
TEST_F(Queries, PointEffectorPushesBodiesInsideAwayFromItsCentre) {
    objects(R"({"name":"Blast","components":[{"type":"CircleCollider2D","radius":3,"isTrigger":true},
                                             {"type":"PointEffector2D","forceMagnitude":50}]},
               {"name":"Right","position":[2,0],"components":[{"type":"Rigidbody2D","gravityScale":0},{"type":"CircleCollider2D"}]},
               {"name":"UpLeft","position":[-1,1],"components":[{"type":"Rigidbody2D","gravityScale":0},{"type":"CircleCollider2D"}]},
               {"name":"Outside","position":[6,0],"components":[{"type":"Rigidbody2D","gravityScale":0},{"type":"CircleCollider2D"}]})");
    steps(1);
    // In the default mode the force does not weaken with distance: 50 on a mass of 1 for 0.02 s
    // gives 1 unit per second, although the body is 2 away.
    EXPECT_NEAR(comp<Rigidbody2D>("Right")->velocity().x, 50 * 0.02f, 1e-4f); // a = F / m, one step
    Vec2 v = comp<Rigidbody2D>("UpLeft")->velocity();
    EXPECT_LT(v.x, 0);
    // The body sits on the diagonal, so the push must be equal in both directions, left and up.
    EXPECT_NEAR(v.x, -v.y, 1e-4f);
    EXPECT_EQ(comp<Rigidbody2D>("Outside")->velocity().length(), 0.0f);

    comp<PointEffector2D>("Blast")->setEnabled(false);
    steps(1);
    // With the effector off, the body keeps the speed it already had and gains none.
    EXPECT_NEAR(comp<Rigidbody2D>("Right")->velocity().x, 50 * 0.02f, 1e-4f);

    auto* e = comp<PointEffector2D>("Blast");
    e->forceMode = EffectorForceMode2D::InverseSquared;
    e->setEnabled(true);
    steps(1); // Right is now a bit beyond 2 units: weaker than 50 / 4
    // Takes off the speed from the first push, leaving the gain of this one step. At about 2.04
    // units it is 50 / 4.16 * 0.02, or 0.24, just under the bound of 0.25.
    float dv = comp<Rigidbody2D>("Right")->velocity().x - 50 * 0.02f;
    EXPECT_GT(dv, 0);
    EXPECT_LT(dv, 50.0f / 4 * 0.02f);

    // An unknown mode name in the scene data stops the load with an error and does not fall back
    // to a default.
    EXPECT_THROW(objects(R"({"name":"X","components":[{"type":"PointEffector2D","forceMode":"Cubic"}]})"),
                 DataError);
}

// The scene holds one case of each kind so that the shapes can be counted by kind and colour. Bob
// hangs from (-4,3) with his lowest point at y = 1.5, clear of the floor, so he adds no contact
// points.
TEST_F(Queries, DebugPictureShowsCollidersTriggersJointsAndContacts) {
    objects(
        std::string(test::kGround) +
        R"(,{"name":"Crate","position":[0,0.5],"components":[{"type":"Rigidbody2D"},{"type":"BoxCollider2D"}]},
               {"name":"Zone","position":[4,2],"components":[{"type":"CircleCollider2D","isTrigger":true}]},
               {"name":"Bob","position":[-4,2],"components":[{"type":"Rigidbody2D"},{"type":"CircleCollider2D"},
                                                            {"type":"HingeJoint2D","anchor":[0,1]}]})");
    steps(5);
    std::vector<DebugShape> shapes;
    collectPhysicsDebugShapes(shapes);
    auto count = [&](DebugShape::Kind k, Color c) {
        return std::count_if(shapes.begin(), shapes.end(),
                             [&](auto& s) { return s.kind == k && s.color == c; });
    };
    EXPECT_EQ(count(DebugShape::Kind::Polygon, DebugColors::staticBody), 1);
    EXPECT_EQ(count(DebugShape::Kind::Circle, DebugColors::trigger), 1);
    // The crate may be awake or asleep after five steps, and its colour differs between the two.
    // The sum accepts either but still demands exactly one shape.
    EXPECT_EQ(count(DebugShape::Kind::Polygon, DebugColors::dynamicBody) +
                  count(DebugShape::Kind::Polygon, DebugColors::sleepingBody),
              1);
    EXPECT_GE(count(DebugShape::Kind::Segment, DebugColors::joint), 2);
    // The crate's two bottom corners on the floor.
    EXPECT_EQ(count(DebugShape::Kind::Point, DebugColors::contact), 2);
    auto circle = std::find_if(shapes.begin(), shapes.end(), [](auto& s) {
        return s.kind == DebugShape::Kind::Circle && s.color == DebugColors::trigger;
    });
    // For a circle, points[0] is the centre in world space.
    EXPECT_NEAR(circle->points[0].x, 4.0f, 1e-5f);
    EXPECT_NEAR(circle->radius, 0.5f, 1e-5f);
}

// Colliders: which body carries them, shapes under scale and mirroring, polygon splitting.
#include "PhysicsFixture.h"
#include "engine/physics/Box2D.h"
#include "engine/DataLoader.h"

#include <cmath>

using namespace eng;

// Checks how collider components become Box2D fixtures: on which body they land, and how scale,
// mirroring and run-time edits change their shape. Changes to a collider or its transform are
// followed by a step, which brings the fixtures up to date, and then the fixtures are read
// directly or probed with overlapPoint. Polygon outlines first pass through convexPieces, which is
// also tested on its own, without an engine, using the small geometry helpers in the middle.
struct Colliders : test::PhysicsTest {};

TEST_F(Colliders, ChildColliderIsAFixtureOfItsParentsBody) {
    objects(R"({"name":"P","position":[0,5],"components":[{"type":"Rigidbody2D"}],
               "children":[{"name":"C","position":[2,0],"components":[{"type":"BoxCollider2D"}]}]})");
    steps(1);
    auto* rb = comp<Rigidbody2D>("P");
    auto* box = comp<BoxCollider2D>("P/C");
    EXPECT_EQ(box->attachedRigidbody(), rb);
    EXPECT_EQ(Box2DAccess::body(*box), Box2DAccess::body(*rb));
    // The parent has no collider of its own, so the child's box alone sets the centre of mass.
    // Gravity pulls there and turns nothing, which is why x stays at 2 during the fall.
    EXPECT_NEAR(rb->worldCenterOfMass().x, 2.0f, 1e-4f);
    steps(30);
    Vec2 c = pos("P/C");
    EXPECT_LT(c.y, 4.0f);
    EXPECT_NEAR(c.x, 2.0f, 1e-3f);
    EXPECT_TRUE(box->overlapPoint(c));
    EXPECT_FALSE(box->overlapPoint({2, 5}));
    // Moving the child within its parent moves the fixture.
    obj("P/C")->transform().setLocalPosition({-2, 0});
    steps(1);
    EXPECT_TRUE(box->overlapPoint(pos("P/C")));
}

TEST_F(Colliders, ObjectWithoutItsBodyRidesOnAMovingKinematicBody) {
    objects(
        R"({"name":"Platform","components":[{"type":"Rigidbody2D","bodyType":"Kinematic","velocity":[2,0]},
                                                {"type":"BoxCollider2D","size":[4,0.5]}]},
               {"name":"Arrow","position":[0,1],"components":[{"type":"Rigidbody2D","gravityScale":0},
                                                {"type":"BoxCollider2D","size":[1,0.2]}]})");
    steps(1);
    GameObject* arrow = obj("Arrow");
    // Parented before its body is destroyed, the arrow finds the platform's body above it when its
    // own is gone, and its collider moves over to that one.
    arrow->setParent(obj("Platform"));
    engine->destroy(arrow->getComponent<Rigidbody2D>()); // removed at the end of the frame
    steps(1);
    auto* box = arrow->getComponent<BoxCollider2D>();
    EXPECT_EQ(box->attachedRigidbody(), comp<Rigidbody2D>("Platform"));
    Vec2 start = arrow->transform().position();
    steps(10); // the platform moves 0.4
    Vec2 now = arrow->transform().position();
    EXPECT_NEAR(now.x - start.x, 0.4f, 1e-3f);
    EXPECT_NEAR(now.y, 1.0f, 1e-4f);
    EXPECT_TRUE(box->overlapPoint(now));
    // This point lay inside the arrow before the move. The left edge is now at start + 0.4 - 0.5,
    // so a fixture left behind would still cover the point and fail here.
    EXPECT_FALSE(box->overlapPoint(start - Vec2{0.2f, 0}));
}

TEST_F(Colliders, GrowingScaleResizesTheCircle) {
    objects(R"({"name":"Balloon","components":[{"type":"Rigidbody2D","gravityScale":0},
                                               {"type":"CircleCollider2D","radius":0.5}]})");
    steps(1);
    auto* circle = comp<CircleCollider2D>("Balloon");
    auto radius = [&] { return Box2DAccess::fixtures(*circle).at(0)->GetShape()->m_radius; };
    EXPECT_FLOAT_EQ(radius(), 0.5f);
    for (float s : {1.5f, 2.0f, 3.0f}) {
        obj("Balloon")->transform().setLocalScale({s, s});
        steps(1);
        EXPECT_FLOAT_EQ(radius(), 0.5f * s);
    }
    EXPECT_TRUE(circle->overlapPoint({1.4f, 0}));
    obj("Balloon")->transform().setLocalScale({1, -4}); // the larger axis counts
    steps(1);
    // A circle can't become an ellipse, so it takes the larger absolute scale: 0.5 * max(1, 4) =
    // 2. The sign of -4 must not reach the radius.
    EXPECT_FLOAT_EQ(radius(), 2.0f);
    // The shape fields are picked up too.
    circle->setRadius(0.25f);
    circle->setOffset({1, 0});
    steps(1);
    EXPECT_FLOAT_EQ(radius(), 1.0f);
    // With the new radius 0.25 * 4 = 1, the circle reaches 1.9 only if its centre has moved to x =
    // 1. The offset is scaled per axis, here by 1.
    EXPECT_TRUE(circle->overlapPoint({1.9f, 0}));
}

TEST_F(Colliders, DisabledColliderHasNoFixture) {
    objects(
        R"({"name":"A","components":[{"type":"BoxCollider2D","enabled":false},{"type":"CircleCollider2D"}]})");
    steps(1);
    EXPECT_TRUE(Box2DAccess::fixtures(*comp<BoxCollider2D>("A")).empty());
    EXPECT_EQ(Box2DAccess::fixtures(*comp<CircleCollider2D>("A")).size(), 1u);
    comp<BoxCollider2D>("A")->setEnabled(true);
    comp<CircleCollider2D>("A")->setEnabled(false);
    steps(1);
    EXPECT_EQ(Box2DAccess::fixtures(*comp<BoxCollider2D>("A")).size(), 1u);
    EXPECT_TRUE(Box2DAccess::fixtures(*comp<CircleCollider2D>("A")).empty());
}

TEST_F(Colliders, MirroredChildBodyTurnsWithItsShape) {
    // A figure facing left: the root is mirrored, a limb spins as a dynamic body.
    objects(R"({"name":"Figure","scale":[-1,1],"children":[{"name":"Limb","position":[1,0],"rotation":20,
               "components":[{"type":"Rigidbody2D","gravityScale":0,"angularVelocity":90},
                             {"type":"BoxCollider2D","size":[2,0.4]}]}]})");
    steps(1);
    auto* box = comp<BoxCollider2D>("Figure/Limb");
    for (int i = 0; i < 4; ++i) {
        // Ten steps at 90 degrees per second turn the limb by 18 degrees. Below a mirrored root
        // the local rotation runs against the body's angle; with the wrong sign the drawn limb
        // would be 36 degrees off at the first check, and its far end outside the 0.4 thick box.
        steps(10);
        Transform& t = obj("Figure/Limb")->transform();
        // What is drawn at the limb's far end is where the physics shape is.
        EXPECT_TRUE(box->overlapPoint(t.transformPoint({0.9f, 0})));
        EXPECT_TRUE(box->overlapPoint(t.transformPoint({-0.9f, 0.15f})));
        EXPECT_FALSE(box->overlapPoint(t.transformPoint({0, 0.5f})));
    }
}

namespace {
// Signed area by the shoelace formula: positive for counter-clockwise outlines, negative for
// clockwise ones. The unit square gives 1 or -1 depending on its order.
double area(const std::vector<Vec2>& p) {
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i)
        a += static_cast<double>(p[i].x) * p[(i + 1) % p.size()].y -
             static_cast<double>(p[(i + 1) % p.size()].x) * p[i].y;
    return a / 2;
}
// Every corner must turn left or go straight on. The small negative limit lets collinear points
// pass despite float rounding.
bool convexCCW(const std::vector<Vec2>& p) {
    for (size_t i = 0; i < p.size(); ++i)
        if (Vec2::cross(p[(i + 1) % p.size()] - p[i], p[(i + 2) % p.size()] - p[(i + 1) % p.size()]) < -1e-6f)
            return false;
    return true;
}
// Points at even indices lie on the outer radius, odd ones on the inner. Equal radii give a
// regular polygon; for a star n must be even, or two outer points meet where the ring closes.
std::vector<Vec2> ring(int n, float outer, float inner) {
    std::vector<Vec2> p;
    for (int i = 0; i < n; ++i) {
        float a = 2 * 3.14159265f * i / n, r = i % 2 ? inner : outer;
        p.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return p;
}
} // namespace

TEST(ConvexPieces, SplitsIntoConvexPiecesOfAtMostEightVertices) {
    struct Case {
        const char* name;
        std::vector<Vec2> outline;
        // A lower bound, not the exact count, so the splitting may change. Ten vertices exceed the
        // limit of eight and need 2 pieces, and the inward corner of the L needs 2 as well.
        size_t minPieces;
    };
    std::vector<Vec2> cwSquare{{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    std::vector<Vec2> lShape{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
    std::vector<Vec2> star = ring(10, 2, 0.8f);
    std::vector<Vec2> reversedStar(star.rbegin(), star.rend());
    std::vector<Case> cases{
        {"convex decagon", ring(10, 1, 1), 2}, {"star of 10", star, 5}, {"star clockwise", reversedStar, 5},
        {"square clockwise", cwSquare, 1},     {"L", lShape, 2},        {"circle of 40", ring(40, 3, 3), 6}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto pieces = convexPieces(c.outline);
        EXPECT_GE(pieces.size(), c.minPieces);
        double total = 0;
        for (auto& p : pieces) {
            EXPECT_GE(p.size(), 3u);
            EXPECT_LE(p.size(), 8u);
            EXPECT_TRUE(convexCCW(p));
            EXPECT_GT(area(p), 0);
            total += area(p);
        }
        // Pieces that overlap or leave a gap would change the sum; for the L it must be 2 * 2 - 1
        // = 3. The outline's area is taken without its sign because clockwise input is allowed.
        EXPECT_NEAR(total, std::fabs(area(c.outline)), 1e-4);
    }
    // Collinear points and outlines of fewer than three points enclose no area, so they give no
    // pieces and no error.
    EXPECT_TRUE(convexPieces({{0, 0}, {1, 1}, {2, 2}}).empty());
    EXPECT_TRUE(convexPieces({{0, 0}, {1, 0}}).empty());
}

TEST_F(Colliders, PolygonOfTenVerticesSplitsAndKeepsItsNotches) {
    nlohmann::json pts = nlohmann::json::array();
    for (Vec2 p : ring(10, 2, 0.8f))
        pts.push_back({p.x, p.y});
    nlohmann::json node = {{"name", "Star"},
                           {"position", {5, 0}},
                           {"components", {{{"type", "PolygonCollider2D"}, {"points", pts}}}}};
    objects(node.dump());
    steps(1);
    auto* poly = comp<PolygonCollider2D>("Star");
    EXPECT_GT(Box2DAccess::fixtures(*poly).size(), 1u);
    EXPECT_TRUE(poly->overlapPoint({5, 0}));
    EXPECT_TRUE(poly->overlapPoint({6.9f, 0}));          // a spike's tip (angle 0)
    // The probe is 1.48 from the centre, beyond the notch's 0.8 but within the star's convex hull,
    // which reaches 1.62 in this direction. A collider that used the hull would fail here.
    EXPECT_FALSE(poly->overlapPoint({5 + 1.2f, 0.87f})); // the notch between two spikes (36 degrees)
    // Mirrored: the winding is put right and the shape is the mirror image.
    obj("Star")->transform().setLocalScale({-1, 1});
    obj("Star")->transform().setLocalRotation(36);
    steps(1);
    // A scale of -1 on one axis reverses the vertex order, while Box2D needs counter-clockwise
    // polygons.
    EXPECT_GT(Box2DAccess::fixtures(*poly).size(), 1u);
    Transform& t = obj("Star")->transform();
    EXPECT_TRUE(poly->overlapPoint(t.transformPoint({1.9f, 0})));
    EXPECT_FALSE(poly->overlapPoint(t.transformPoint({1.2f, 0.87f})));
}

// Way-point followers and the periodic movers, on game time since the level loaded.
#include "ObjectsFixture.h"
#include "objects/Pyxa_Movement.h"
#include "objects/Pyxa_TrignometricMovement.h"
#include "objects/Pyxa_WayMovement.h"
#include "objects/Pyxa_WayPoints.h"
#include "objects/Pyxa_tanmove.h"

#include <cmath>

using namespace eng;

// Movers are built in code on empty objects and sampled while frames run. Way-points are the
// children of one object, visited in child order. The periodic movers are set through a distance
// and a frequency per axis, and work on the local position. Several checks rely on
// Time::timeSinceLevelLoad, so the phase depends on how long the scene has been running when a
// test begins.
struct Motion : test::ObjectsFixture {};

TEST_F(Motion, FollowerVisitsWayPointsInOrderAndStartsOver) {
    GameObject* points = engine->createObject("WayPoints");
    for (Vec2 p : {Vec2{0, 0}, Vec2{3, 0}, Vec2{3, 3}}) {
        GameObject* c = engine->createObject("P", points);
        c->transform().setPosition(p);
    }
    // Added after the children, so the points already exist when the component starts.
    points->addComponent<Pyxa_WayPoints>();
    GameObject* mover = engine->createObject("Mover");
    mover->transform().setPosition({0, 0});
    auto* w = mover->addComponent<Pyxa_WayMovement>();
    // The braces make a vector with one element, the starting index, not a vector of that size.
    std::vector<int> visited{w->waypointindex};
    for (int i = 0; i < 60 * 8; ++i) {
        frames(1);
        if (visited.back() != w->waypointindex) visited.push_back(w->waypointindex);
    }
    // The comparison below reads five entries, so a shorter list has to stop the test here.
    ASSERT_GE(visited.size(), 5u);
    EXPECT_EQ(std::vector<int>(visited.begin(), visited.begin() + 5), (std::vector<int>{0, 1, 2, 0, 1}));
    EXPECT_EQ(w->target(), points->child(static_cast<size_t>(w->waypointindex)));
}

TEST_F(Motion, TangentAxisLeavesOneSideAndComesBackFromTheOther) {
    GameObject* o = engine->createObject("Comet");
    o->transform().setPosition({2, 1});
    auto* t = o->addComponent<Pyxa_tanmove>();
    t->Distance = {1, 0, 0};
    t->MovementFrequency = {1, 0, 0};
    double t0 = Time::timeSinceLevelLoad();
    float last = 0;
    int crossings = 0;
    // The tangent jumps at pi / 2 = 1.57 and next at 4.71, so four seconds from shortly after
    // loading contain one jump.
    while (Time::timeSinceLevelLoad() - t0 < 4) {
        frames(1);
        float x = o->transform().localPosition().x - 2;
        // The ordinary pass through the middle goes from negative to positive and is not counted.
        if (last > 5 && x < -5) ++crossings; // a jump from far right to far left
        last = x;
        EXPECT_FLOAT_EQ(o->transform().localPosition().y, 1) << "a frequency of 0 keeps the base";
    }
    EXPECT_EQ(crossings, 1) << "once every pi / frequency seconds";
}

TEST_F(Motion, SelectorsPerAxisAndSimpleHoldsZero) {
    GameObject* parent = engine->createObject("Anchor");
    // The parent is away from the origin, so a mover that wrote world positions would give other
    // local values.
    parent->transform().setPosition({5, 5});
    GameObject* o = engine->createObject("Bird", parent);
    auto* m = o->addComponent<Pyxa_Movement>();
    m->xtrans = XTransform::Cos;
    m->XMove = 2;
    m->XFreq = 0;
    m->ytrans = Ytransform::simple;
    m->YMove = 3;
    m->YFreq = 1;
    seconds(0.5);
    EXPECT_FLOAT_EQ(o->transform().localPosition().x, 2) << "cosine at frequency 0 sits at the amplitude";
    // The simple selector yields 0 even with an amplitude of 3 and a frequency of 1.
    EXPECT_FLOAT_EQ(o->transform().localPosition().y, 0);
    Time::setTimeScale(0);
    Vec2 held = o->transform().localPosition();
    seconds(1);
    EXPECT_EQ(o->transform().localPosition(), held);
    Time::setTimeScale(1);
}

TEST_F(Motion, AMovedShelfWakesTheCrateRestingOnIt) {
    GameObject* shelf = box("Shelf", {0, 0}, {2, 0.5f});
    GameObject* crate = place("Crate", {0, 0.75f});
    seconds(2);
    // The crate must be asleep first, or its later fall would say nothing about waking.
    ASSERT_TRUE(crate->getComponent<Rigidbody2D>()->isSleeping());
    auto* m = shelf->addComponent<Pyxa_TrignometricMovement>();
    // A swing of 6 units is far more than the 2-unit width of the shelf, so the shelf leaves the
    // crate without support.
    m->Distance = {6, 0, 0};
    m->MovementFrequency = {3, 0, 0};
    seconds(1);
    EXPECT_LT(crate->transform().position().y, -2) << "the shelf slid away and the crate fell";
}

// Doors slide to their stops, buttons move their object once, portals forward arrows.
#include "ObjectsFixture.h"
#include "game/Pyxa_ArrowScript.h"
#include "objects/Pyxa_Door.h"
#include "objects/Pyxa_InPortal.h"
#include "objects/Pyxa_TurnOnPortal.h"
#include "objects/Pyxa_buttonScript.h"

using namespace eng;

// Doors, buttons and portals are driven by their fields or by objects that run into them, and
// positions and states are compared after measured stretches of game time. Fields such as Door,
// movePos and portalobj are assigned before the next frame runs, so the scripts never update
// without their targets. The portal test is the longest: it sends arrows through one portal before
// and after a switch activates its partner.
struct Mechanisms : test::ObjectsFixture {};

TEST_F(Mechanisms, DoorReachesItsOpenStopsWithinTenSecondsThenRests) {
    GameObject* door = place("Door", {0, 0});
    auto* d = door->getComponent<Pyxa_Door>();
    // Setting the state is all it takes to start the door; both wings then move without further
    // calls.
    d->doorState = Pyxa_Door::DoorState::Open;
    GameObject* left = door->find("DoorWallLeft");
    GameObject* right = door->find("DoorWallRight");
    seconds(0.3);
    EXPECT_EQ(d->doorState, Pyxa_Door::DoorState::Open) << "still on its way";
    EXPECT_GT(left->transform().localPosition().y, 0.05f);
    // Between 0.05 and 1.9 of the full 2 units: the wing has left its place but has not arrived.
    EXPECT_LT(left->transform().localPosition().y, 1.9f);
    // 0.3 + 9.6 = 9.9 seconds in all, just under the ten allowed.
    seconds(9.6);
    EXPECT_EQ(d->doorState, Pyxa_Door::DoorState::None);
    EXPECT_NEAR(left->transform().localPosition().y, 2, 0.02);
    EXPECT_NEAR(right->transform().localPosition().y, -2, 0.02);
    EXPECT_FLOAT_EQ(d->t2, 0) << "progress reset at rest";
}

TEST_F(Mechanisms, ButtonMovesItsObjectOnceInOneSecond) {
    GameObject* gate = box("Gate", {6, -3}, {0.5f, 3}, "Kinematic");
    GameObject* button = place("PressureButton", {0, -4.4f});
    auto* b = button->getComponent<Pyxa_buttonScript>();
    b->Door = gate;
    b->movePos = {6, 3};
    frames(1);
    // Dropped above the button so that a real contact presses it.
    box("Ball", {0, -3}, {0.5f, 0.5f}, "Dynamic");
    seconds(0.6);
    ASSERT_TRUE(b->MoveSpike);
    seconds(1.0);
    EXPECT_NEAR(gate->transform().position().y, 3, 1e-3);
    box("Ball2", {0, -2.5f}, {0.5f, 0.5f}, "Dynamic");
    seconds(0.6);
    EXPECT_NEAR(gate->transform().position().y, 3, 1e-3) << "a second press does not restart the move";
    // t runs on past 1 after the gate has arrived. A second start would have set it back.
    EXPECT_GT(b->t, 1.0f) << "the move was not started over";
}

namespace {
// The arrow that leaves a portal is a new object, so it has to be looked up by type.
std::vector<GameObject*> arrows(Engine& e) {
    std::vector<GameObject*> out;
    for (auto* a : e.findObjectsOfType<Pyxa_ArrowScript>())
        out.push_back(&a->gameObject());
    return out;
}
} // namespace

TEST_F(Mechanisms, PortalReturnsThroughItselfUntilTheSwitchActivatesItsPartner) {
    GameObject* pair = place("PortalPair", {0, 5});
    GameObject* in = pair->find("InPortal");
    GameObject* out = pair->find("OutPortal");
    // Switched off before the first frame, so the entry portal has no active partner yet.
    out->setActive(false);
    GameObject* sw = place("PortalSwitch", {-6, 12});
    sw->getComponent<Pyxa_TurnOnPortal>()->portalobj = out;
    frames(1);

    auto fire = [&](Vec2 at) {
        GameObject* a = place("Arrow", at);
        frames(1);
        a->getComponent<Rigidbody2D>()->setVelocity({20, 0});
        return Ref<GameObject>(a);
    };
    Ref<GameObject> first = fire({-3, 5});
    // At 20 units per second the arrow has 6 units of travel, twice the distance to the portal.
    seconds(0.3);
    EXPECT_FALSE(first) << "swallowed";
    auto now = arrows(*engine);
    ASSERT_EQ(now.size(), 1u);
    Vec2 exitIn = in->find("Exit")->transform().position();
    EXPECT_LT(Vec2::distance(now[0]->transform().position(), exitIn), 6.0f) << "out of the entry portal";
    // Cleared away so that the later search finds only the last arrow.
    destroy(now[0]);

    // Flies at height 12, seven units above the portals, and so meets only the switch.
    Ref<GameObject> toSwitch = fire({-9, 12});
    seconds(0.3);
    EXPECT_TRUE(out->activeSelf());
    EXPECT_TRUE(engine->find("PortalSwitch") == nullptr);
    EXPECT_TRUE(toSwitch) << "the switch leaves the arrow alone";
    if (toSwitch) destroy(toSwitch.get());
    frames(1);

    fire({-3, 5});
    // Only a few frames this time, so the new arrow is still near the exit and the limit can be a
    // tight 2.5.
    frames(8);
    now = arrows(*engine);
    ASSERT_EQ(now.size(), 1u);
    Vec2 exitOut = out->find("Exit")->transform().position();
    EXPECT_LT(Vec2::distance(now[0]->transform().position(), exitOut), 2.5f) << "out of the exit portal";
}

TEST_F(Mechanisms, TheSecondArrowKindLeavesAlongItsOwnAxis) {
    GameObject* a = place("Arrow2", {0, 5}, 90);
    frames(2);
    Vec2 v = a->getComponent<Rigidbody2D>()->velocity();
    // 100 / 5 = 20 units per second at launch; the limit of 15 leaves room for what is lost in the
    // first frames.
    EXPECT_GT(v.y, 15) << "100 units of impulse on a 5-unit arrow, straight up";
    EXPECT_NEAR(v.x, 0, 1e-3);
}

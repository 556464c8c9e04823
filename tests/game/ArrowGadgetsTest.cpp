// The second arrow kind, the arrow shooter and the extra-arrow pickup.
#include "GameFixture.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "game/Pyxa_Arrow2.h"
#include "game/Pyxa_ArrowScript.h"
#include "game/Pyxa_ArrowShoot.h"
#include "game/Pyxa_Extraarrows.h"

#include <cmath>

using namespace eng;

// Drives the gadget reactions in a freshly loaded ArrowGadgets scene. Most tests call the
// collision or trigger handlers directly, so no flight has to be timed; the last one lets the
// physics bring the arrow in. Results are read from the arrow count in the game manager, the live
// arrow scripts and the captured log lines. Destroyed objects can still be found until a frame has
// run, so tests run one before they check that something is gone.
struct Gadgets : test::GameFixture {
    void SetUp() override {
        test::GameFixture::SetUp();
        load("ArrowGadgets");
        engine->runFrames(1);
    }
    Collision2D contact(const std::string& path) {
        GameObject* o = engine->find(path);
        Collision2D c;
        c.collider = o->getComponent<Collider2D>();
        c.rigidbody = o->getComponent<Rigidbody2D>();
        c.gameObject = o;
        c.contacts = {o->transform().position()};
        return c;
    }
    size_t arrows() { return engine->findObjectsOfType<Pyxa_ArrowScript>().size(); }
};

TEST_F(Gadgets, SecondArrowStopsAtAWallThenSticksInACrateForOneArrow) {
    auto* a = engine->find("Arrow2")->getComponent<Pyxa_Arrow2>();
    // The Ref turns false once the object is destroyed, which lets the last check run after the
    // arrow is gone.
    Ref<GameObject> g = &a->gameObject();
    gm().KnifeOfLevel = 3;
    a->onCollisionEnter(contact("StoneWall"));
    EXPECT_EQ(count("WallHit"), 1);
    EXPECT_FALSE(a->thisRigidbody->simulated());
    a->onCollisionEnter(contact("Crate"));
    EXPECT_EQ(gm().KnifeOfLevel, 2); // one arrow for both stops
    EXPECT_EQ(g->parent(), engine->find("Crate"));
    EXPECT_FALSE(g->getComponent<BoxCollider2D>()->enabled());
    EXPECT_FALSE(a->enabled());
    seconds(2.1);
    EXPECT_FALSE(g);
}

TEST_F(Gadgets, ShooterSwallowsTheLastArrowAndSendsAFreshOne) {
    gm().KnifeOfLevel = 0;
    GameObject* in = instantiate(TemplateRef("Arrow"), {0, 8}, 0);
    engine->find("Shooter")->getComponent<Pyxa_ArrowShoot>()->onTriggerEnter(*in->getComponent<Collider2D>());
    // The shooter subtracts without stopping at zero: 0 becomes -1.
    EXPECT_EQ(gm().KnifeOfLevel, -1); // the HUD then shows -1
    // The swallowed arrow is still counted here; after the next frame the count drops from 2 to 1.
    ASSERT_EQ(arrows(), 2u);
    // Relies on the search listing the newest object last; the next check catches a change of that
    // order.
    GameObject* out = &engine->findObjectsOfType<Pyxa_ArrowScript>().back()->gameObject();
    EXPECT_NE(out, in);
    EXPECT_NEAR(out->transform().rotation(), 90, 1e-3); // leaves along the shooter's rotation
    engine->runFrames(1);
    EXPECT_EQ(engine->find("Shooter"), nullptr);
    EXPECT_EQ(arrows(), 1u);
    engine->runFrames(2);
    EXPECT_GT(out->getComponent<Rigidbody2D>()->velocity().y,
              10); // its impulse sends it along the shooter's right
    engine->runFrames(1);
    EXPECT_EQ(hud().KnifeCount->text(), "-1");
}

TEST_F(Gadgets, PickupReleasesAnExtraArrowWithoutCost) {
    gm().KnifeOfLevel = 2;
    GameObject* in = instantiate(TemplateRef("Arrow"), {0, -8}, 0);
    auto* pickup = engine->find("Pickup")->getComponent<Pyxa_Extraarrows>();
    pickup->onTriggerEnter(*in->getComponent<Collider2D>());
    // No frame has run, so the pickup still exists and must itself remember that it was used.
    pickup->onTriggerEnter(*in->getComponent<Collider2D>()); // one shot only
    engine->runFrames(1);
    EXPECT_EQ(count("Hey"), 1);
    EXPECT_EQ(arrows(), 2u);
    EXPECT_EQ(gm().KnifeOfLevel, 2);
    EXPECT_EQ(engine->find("Pickup"), nullptr);
}

TEST_F(Gadgets, TheExtraArrowDoesNotKnockTheEnteringOneOffCourse) {
    // Up through the pickup at 30 degrees; the new arrow leaves it level, across the entering one.
    const Vec2 dir{std::cos(30 * kDeg2Rad), std::sin(30 * kDeg2Rad)};
    // Starts 2.5 units back along the flight line, at about (-2.17, -9.25).
    GameObject* in = instantiate(TemplateRef("Arrow"), Vec2{0, -8} - dir * 2.5f, 30);
    engine->runFrames(1);
    auto* rb = in->getComponent<Rigidbody2D>();
    rb->setVelocity(dir * 30);
    engine->runFrames(20); // through the pickup and past the new arrow
    EXPECT_EQ(count("Hey"), 1);
    ASSERT_EQ(arrows(), 2u);
    // Expects about 25.98, give or take 1. Only x is compared because gravity changes y.
    EXPECT_NEAR(rb->velocity().x, dir.x * 30, 1) << "the arrows overlap at the release and must not collide";
    GameObject* out = &engine->findObjectsOfType<Pyxa_ArrowScript>().back()->gameObject();
    EXPECT_GT(out->getComponent<Rigidbody2D>()->velocity().x, 15);
}

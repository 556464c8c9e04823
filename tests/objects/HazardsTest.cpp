// Blades stick by marker and then ignore everything; spike balls and borders kill by touch.
#include "ObjectsFixture.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/HingeJoint2D.h"
#include "objects/Pyxa_BorderScript.h"
#include "objects/Pyxa_KNIFE.h"
#include "objects/Pyxa_TNTScript.h"

using namespace eng;

// Blades, spike balls and a border meet targets through real contacts, and the tests read what
// became of both sides. throwBlade starts a blade three units to the left of its target and runs a
// frame before giving it 18 units per second to the right. What a blade does depends on what it
// hits: it may stay as a child, stay for two seconds, vanish at once or fly on. Time is therefore
// run in short, measured steps around each expected change.
struct Hazards : test::ObjectsFixture {
    // A blade thrown to the right at a target 3 units ahead.
    Pyxa_KNIFE* throwBlade(Vec2 target) {
        GameObject* k = place("Blade", target - Vec2{3, 0});
        frames(1);
        launch(k, {18, 0});
        return k->getComponent<Pyxa_KNIFE>();
    }
};

TEST_F(Hazards, BladeSticksByMarker) {
    struct Case {
        const char* target;
        const char* body;
        bool parented; // child of the target afterwards
        bool gone2s;   // removed two seconds after sticking
        bool goneAtOnce;
    };
    const Case cases[] = {
        {"Stone", "Kinematic", true, false, false},
        {"Wall", nullptr, false, true, false},
        {"Crate", "Dynamic", true, true, false},
        {"TNT", "Dynamic", false, false, true},
    };
    // Rows lie 6 units apart and the targets are 3 high, so each blade meets only its own target.
    float y = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        GameObject* target = box(c.target, {0, y}, {1, 3}, c.body);
        // The null test comes first because a std::string must not be built from a null pointer.
        // Without gravity the dynamic targets stay in their row.
        if (c.body && std::string(c.body) == "Dynamic")
            target->getComponent<Rigidbody2D>()->setGravityScale(0);
        if (c.goneAtOnce) target->addComponent<Pyxa_TNTScript>();
        Ref<GameObject> blade = &throwBlade({0, y})->gameObject();
        // The near face is 2.5 units from the blade's start, about 0.14 seconds at 18 units per
        // second, so the hit lies well inside this step.
        seconds(0.25);
        if (c.goneAtOnce) {
            EXPECT_FALSE(blade);
            EXPECT_FALSE(target->getComponent<Pyxa_TNTScript>()->Explode) << "a blade sets off nothing";
            y += 6;
            continue;
        }
        ASSERT_TRUE(blade);
        auto* k = blade->getComponent<Pyxa_KNIFE>();
        EXPECT_TRUE(k->iscollided);
        EXPECT_EQ(blade->parent() == target, c.parented);
        // A stuck blade may have lost its body or kept it; a body that is still there must be out
        // of the simulation.
        if (Rigidbody2D* rb = blade->getComponent<Rigidbody2D>()) {
            EXPECT_FALSE(rb->simulated());
        }
        // 0.25 + 1.6 = 1.85 seconds since the throw, still short of two seconds after sticking;
        // the next 0.3 go past it.
        seconds(1.6);
        EXPECT_TRUE(blade);
        seconds(0.3);
        EXPECT_EQ(!blade, c.gone2s);
        y += 6;
    }
    // A blade stuck in a stone rides with it.
    GameObject* stone = engine->find("Stone");
    // box creates no children, so the first child of the stone is the blade.
    GameObject* blade = stone->child(0);
    ASSERT_NE(blade, nullptr);
    Vec2 rel = blade->transform().position() - stone->transform().position();
    // Moved directly through the transform; the blade must keep its offset as a child, since its
    // own body takes no part.
    stone->transform().setPosition(stone->transform().position() + Vec2{4, 1});
    frames(2);
    Vec2 now = blade->transform().position() - stone->transform().position();
    EXPECT_NEAR(now.x, rel.x, 1e-3);
    EXPECT_NEAR(now.y, rel.y, 1e-3);
}

TEST_F(Hazards, BladeKillsAnEnemyBreaksThePartAndThenIgnoresContacts) {
    GameObject* enemy = place("Enemy", {0, -3.8});
    frames(2);
    Pyxa_KNIFE* k = throwBlade({0, -2.8});
    seconds(0.3);
    auto* e = enemy->getComponent<Pyxa_EnemyScript>();
    ASSERT_TRUE(k->iscollided);
    EXPECT_TRUE(e->IsDead);
    // Unlike the blade in a stone, one in a figure must have no body left, and its script is
    // switched off too.
    EXPECT_EQ(k->getComponent<Rigidbody2D>(), nullptr);
    ASSERT_NE(k->gameObject().parent(), nullptr);
    EXPECT_TRUE(k->gameObject().parent()->isChildOf(enemy));
    EXPECT_FALSE(k->enabled());

    // A balloon dropped onto the stuck blade survives: the blade no longer reacts.
    Vec2 at = k->transform().position() + Vec2{0, 1.5f};
    // Falls from 1.5 units above the blade, so it lands on it or close by within the second.
    Ref<GameObject> balloon = box("Baloon", at, {0.6f, 0.6f}, "Dynamic");
    seconds(1);
    EXPECT_TRUE(balloon);
}

TEST_F(Hazards, BladeLosesTheLevelOnAnAllyAndFliesOn) {
    GameObject* ally = place("Ally", {0, -3.8});
    gm().KnifeOfLevel = 2;
    Pyxa_KNIFE* k = throwBlade({0, -2.8});
    seconds(0.2);
    EXPECT_TRUE(gm().GameOver);
    EXPECT_EQ(gm().KnifeOfLevel, 0);
    // An ally does not count as a hit that stops the blade: the level is lost, but the blade stays
    // unstuck.
    EXPECT_FALSE(k->iscollided);
    (void)ally;
}

TEST_F(Hazards, SpikeBallKillsTheEnemyAndSetsOffTNT) {
    GameObject* enemy = place("Enemy", {0, -3.8});
    GameObject* tnt = place("TNT", {8, -4});
    frames(2);
    // Each ball starts above its target and falls onto it, so the contacts come from gravity
    // alone.
    place("SpikeBall", {0, 0});
    place("SpikeBall", {8, -2});
    seconds(1);
    EXPECT_TRUE(enemy->getComponent<Pyxa_EnemyScript>()->IsDead);
    int broken = 0;
    for (auto* h : enemy->getComponentsInChildren<HingeJoint2D>())
        broken += !h->enabled();
    EXPECT_GT(broken, 0);
    (void)tnt;
    // Found by name, because the tnt pointer may no longer be valid once the crate is destroyed.
    EXPECT_EQ(engine->find("TNT"), nullptr) << "set off and gone";
}

TEST_F(Hazards, BorderKillsAnEnemyOnce) {
    GameObject* border = place("Border", {0, -30});
    (void)border;
    GameObject* enemy = place("Enemy", {0, 2});
    // With the floor out of the way the figure can fall to the border at y = -30.
    engine->find("Floor")->setActive(false);
    frames(1);
    // Each part has to be free to fall, so that several of them enter the border and the count is
    // put to the test.
    for (auto* rb : enemy->getComponentsInChildren<Rigidbody2D>())
        rb->setBodyType(RigidbodyType2D::Dynamic);
    // Set by hand, so the expected 2 shows one decrement, however many parts enter.
    gm().BadPeopleInScene = 3;
    seconds(3);
    EXPECT_TRUE(enemy->getComponent<Pyxa_EnemyScript>()->IsDead);
    EXPECT_EQ(gm().BadPeopleInScene, 2) << "every part entered; one count";
}

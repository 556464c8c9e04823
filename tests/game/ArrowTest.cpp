// Arrow reactions to name markers, in their order, and the two-flag death report.
#include "GameFixture.h"
#include "core/NameMarkers.h"
#include "engine/physics/Collider2D.h"

#include "game/Pyxa_ArrowScript.h"
#include "game/Pyxa_ParticleEffect.h"
#include "game/Pyxa_SoundControl.h"
#include "objects/Pyxa_TNTScript.h"
#include <cmath>
#include <functional>

using namespace eng;

// Checks what an arrow does to itself and to its target when it touches an object whose name
// carries a marker. The table test flies arrows into targets so that the physics reports the
// contact; other tests build the contact in hit() or call the trigger handler, which lets them fix
// the order of contacts and the number of points. Both ways start from spawn(), which runs a frame
// so that the arrow holds its body before anything touches it. Effects are then read from the
// arrow's parent, body and flags, the game manager's counts and the objects left in the scene.
struct Arrows : test::GameFixture {
    void SetUp() override {
        test::GameFixture::SetUp();
        load("Markers");
        engine->runFrames(1);
    }
    Pyxa_ArrowScript* spawn(Vec2 at = {0, -8}) {
        GameObject* a = instantiate(TemplateRef("Arrow"), at, 0);
        engine->runFrames(1); // its start step takes the body
        return a->getComponent<Pyxa_ArrowScript>();
    }
    // A contact of the arrow with the collider on the object at `path`.
    void hit(Pyxa_ArrowScript* a, const std::string& path, std::vector<Vec2> points = {{0, 0}}) {
        GameObject* o = engine->find(path);
        ASSERT_NE(o, nullptr) << path;
        Collision2D c;
        c.collider = o->getComponent<Collider2D>();
        c.otherCollider = a->getComponent<Collider2D>();
        // The collider may sit on a child of the object that owns the body, so the body is looked
        // up through the parents. The contact then names the body's owner, or the collider's own
        // object when there is no body.
        c.rigidbody = o->getComponentInParent<Rigidbody2D>();
        c.gameObject = c.rigidbody ? &c.rigidbody->gameObject() : o;
        c.contacts = std::move(points);
        a->onCollisionEnter(c);
    }
};

// Each row: an arrow flies into the object at `target` and the physics reports the contact.
TEST_F(Arrows, EachMarkerReactsToARealContact) {
    // A row whose arrow is destroyed must use only the Ref, which then reads false; the script
    // reference is no longer valid there. The balloon and rope rows leave that parameter unnamed
    // for this reason.
    struct Row {
        const char* marker;
        const char* target;
        float distance; // from the arrow's centre to the target's, along x
        std::function<void(Arrows&, Pyxa_ArrowScript&, const Ref<GameObject>& arrow)> expect;
    };
    const Row rows[] = {
        {"Platform", "MovingPlatform", 4.5f,
         [](Arrows& t, Pyxa_ArrowScript& a, const Ref<GameObject>&) {
             EXPECT_TRUE(a.isHit);
             // The arrow becomes a child of the platform and gives up its own body, so it follows
             // the platform's transform.
             EXPECT_EQ(a.gameObject().parent(), t.engine->find("MovingPlatform"));
             EXPECT_EQ(a.getComponent<Rigidbody2D>(), nullptr);
         }},
        {"Knife", "KnifeBlock", 2.5f,
         [](Arrows&, Pyxa_ArrowScript& a, const Ref<GameObject>&) {
             // Unlike the platform case, the arrow is left without a parent and is made static
             // where it hit.
             EXPECT_TRUE(a.isHit && a.gameObject().isStatic);
             EXPECT_EQ(a.getComponent<Rigidbody2D>(), nullptr);
             EXPECT_EQ(a.gameObject().parent(), nullptr);
         }},
        {"TNT", "TNT", 2.5f,
         [](Arrows& t, Pyxa_ArrowScript& a, const Ref<GameObject>&) {
             EXPECT_TRUE(a.isHit);
             // Set off: it explodes at once and is gone 0.05 s later.
             GameObject* tnt = t.engine->find("TNT");
             // Twelve frames have run since the launch, so the TNT may be gone already; a missing
             // object counts as exploded.
             EXPECT_TRUE(!tnt || tnt->getComponent<Pyxa_TNTScript>()->Explode);
         }},
        {"Platform before TNT", "TNT Platform", 2.5f,
         [](Arrows& t, Pyxa_ArrowScript& a, const Ref<GameObject>&) {
             // The name carries both markers, so the order of the marker tests decides the
             // outcome.
             GameObject* both = t.engine->find("TNT Platform");
             ASSERT_NE(both, nullptr);
             EXPECT_EQ(a.gameObject().parent(), both);
             EXPECT_FALSE(both->getComponent<Pyxa_TNTScript>()->Explode) << "stuck first: the TNT test stops";
         }},
        {"Wheel", "Wheel", 2.5f,
         [](Arrows& t, Pyxa_ArrowScript& a, const Ref<GameObject>& g) {
             // A wheel does not set isHit. The script is switched off instead, and the arrow rides
             // on the wheel until it is removed.
             EXPECT_FALSE(a.isHit);
             EXPECT_FALSE(a.enabled());
             EXPECT_EQ(g->parent(), t.engine->find("Wheel"));
             t.seconds(2.1);
             EXPECT_FALSE(g);
         }},
        {"Baloon", "RedBaloon", 2.5f,
         [](Arrows& t, Pyxa_ArrowScript&, const Ref<GameObject>& g) {
             EXPECT_FALSE(g);
             EXPECT_EQ(t.engine->find("RedBaloon"), nullptr);
             EXPECT_NE(t.engine->find("PopEffect"), nullptr);
         }},
        {"rope", "Rope/rope1", 2.5f,
         [](Arrows& t, Pyxa_ArrowScript&, const Ref<GameObject>& g) {
             // Hitting one segment removes the whole rope object, not just rope1.
             EXPECT_EQ(t.engine->find("Rope"), nullptr);
             EXPECT_FALSE(g);
         }},
        {"Allie", "Ally/AllieBody", 2.5f,
         [](Arrows& t, Pyxa_ArrowScript& a, const Ref<GameObject>&) {
             EXPECT_TRUE(t.gm().GameOver);
             // Each count was set to 4 before the shot, so losing an ally takes the total from 12
             // to 0.
             EXPECT_EQ(t.gm().KnifeOfLevel + t.gm().BaloonOfLevel + t.gm().BombOfLevel, 0);
             ASSERT_NE(a.gameObject().parent(), nullptr);
             // Checks the marker and not an exact object, since the flight decides which marked
             // body part is struck.
             EXPECT_TRUE(hasMarker(*a.gameObject().parent(), "Allie"));
         }},
        {"Char", "Enemy/CharBody", 2.5f,
         [](Arrows& t, Pyxa_ArrowScript& a, const Ref<GameObject>& g) {
             EXPECT_TRUE(t.engine->find("Enemy")->getComponent<Pyxa_EnemyScript>()->IsDead);
             EXPECT_EQ(t.gm().BadPeopleInScene, 0);
             EXPECT_FALSE(t.engine->findObjectsOfType<Pyxa_ParticleEffect>().empty()); // blood
             ASSERT_NE(a.gameObject().parent(), nullptr);
             EXPECT_TRUE(hasMarker(*a.gameObject().parent(), "Char"));
             t.seconds(2.1);
             EXPECT_FALSE(g);
         }},
        {"Obstacle", "Fruit Obstacle", 2.5f,
         [](Arrows& t, Pyxa_ArrowScript& a, const Ref<GameObject>&) {
             EXPECT_EQ(t.engine->find("Fruit Obstacle"), nullptr);
             // The arrow came in at 25 along x. Only x is checked because the fall gives it speed
             // along y.
             EXPECT_LT(a.getComponent<Rigidbody2D>()->velocity().x, 1) << "stopped dead, then falls";
         }},
    };
    // The scene is loaded again for each row because the rows destroy targets, kill the enemy or
    // end the game.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.marker);
        load("Markers");
        engine->runFrames(1);
        // Counts above zero are needed for the ally row to show that they are cleared.
        gm().KnifeOfLevel = gm().BaloonOfLevel = gm().BombOfLevel = 4;
        GameObject* target = engine->find(r.target);
        ASSERT_NE(target, nullptr);
        // Level with the target, on its left, flying right.
        Pyxa_ArrowScript* a = spawn(target->transform().position() - Vec2{r.distance, 0});
        // Taken before the flight, because the arrow may be destroyed during the frames that
        // follow.
        Ref<GameObject> g = &a->gameObject();
        ASSERT_NE(a->getComponent<Rigidbody2D>(), nullptr) << "touched nothing yet";
        a->getComponent<Rigidbody2D>()->setVelocity({25, 0});
        engine->runFrames(12);
        r.expect(*this, *a, g);
    }
}

TEST_F(Arrows, AStuckArrowKeepsTheAngleItHitWith) {
    auto* a = spawn({42, -17});
    a->transform().setRotation(-45);
    // Equal parts right and down give a path of -45 degrees, matching the rotation just set.
    a->getComponent<Rigidbody2D>()->setVelocity({15, -15});
    engine->runFrames(20);
    EXPECT_EQ(a->gameObject().parent(), engine->find("FloorPlatform"));
    // Both sides are normalized so that the same angle written as -45 or 315 compares equal.
    EXPECT_NEAR(normalizeDegrees(a->transform().rotation()), normalizeDegrees(-45), 5)
        << "not turned flat along the floor in the frame of the hit";
}

TEST_F(Arrows, EnemyHitKillsOnceSpawnsBloodPerPointAndRemovesTheArrow) {
    auto* hits = findObjectOfType<Pyxa_SoundControl>()->RagdollHitSound.get();
    auto* enemy = engine->find("Enemy")->getComponent<Pyxa_EnemyScript>();
    EXPECT_EQ(gm().BadPeopleInScene, 1);
    auto* a1 = spawn();
    auto* a2 = spawn();
    Ref<GameObject> g1 = &a1->gameObject();
    // The baseline is read after both spawns, so the difference covers only the hit below.
    int sounds = hits->playCount();
    // Two arrows in the same step: one count decrement.
    hit(a1, "Enemy/CharHead", {{1, 1}, {1.2f, 1}});
    EXPECT_EQ(hits->playCount() - sounds, 2); // once per contact point
    EXPECT_EQ(engine->findObjectsOfType<Pyxa_ParticleEffect>().size(), 2u);
    // No frame has run since the first hit, so the enemy has to ignore the second one for the
    // count. It must end at 0, not -1.
    hit(a2, "Enemy/CharBody");
    EXPECT_TRUE(enemy->IsDead);
    engine->runFrames(1);
    EXPECT_EQ(gm().BadPeopleInScene, 0);
    // More frames would expose a late second decrement.
    engine->runFrames(5);
    EXPECT_EQ(gm().BadPeopleInScene, 0);
    EXPECT_EQ(g1->parent(), engine->find("Enemy/CharHead"));
    seconds(2.1);
    EXPECT_FALSE(g1);
}

TEST_F(Arrows, AnArrowStuckInAPlatformDoesNotKillButIsStillRemoved) {
    auto* a = spawn();
    Ref<GameObject> g = &a->gameObject();
    hit(a, "MovingPlatform");
    // The platform contact has already set isHit, which blocks the kill. The timed removal must
    // still start from this contact.
    hit(a, "Enemy/CharBody");
    EXPECT_FALSE(engine->find("Enemy")->getComponent<Pyxa_EnemyScript>()->IsDead);
    seconds(2.1);
    EXPECT_FALSE(g);
}

TEST_F(Arrows, ObstacleTriggerStopsTheArrowAndRemovesThePickup) {
    auto* a = spawn();
    auto* fruit = findObjectOfType<Pyxa_SoundControl>()->FruitSound.get();
    int before = fruit->playCount();
    a->getComponent<Rigidbody2D>()->setVelocity({20, 0});
    a->onTriggerEnter(*engine->find("Fruit Obstacle")->getComponent<Collider2D>());
    // The handler was called directly and no step has run since, so gravity has added nothing and
    // x is exactly zero.
    EXPECT_EQ(a->getComponent<Rigidbody2D>()->velocity().x, 0);
    EXPECT_EQ(fruit->playCount(), before + 1);
    // The pickup is only gone once a frame has passed.
    engine->runFrames(1);
    EXPECT_EQ(engine->find("Fruit Obstacle"), nullptr);
}

TEST_F(Arrows, FlyingArrowPointsAlongItsVelocity) {
    auto* a = spawn({0, -20});
    auto* rb = a->getComponent<Rigidbody2D>();
    rb->setVelocity({10, 10});
    engine->runFrames(30);
    Vec2 v = rb->velocity();
    EXPECT_LT(v.y, 10); // gravity has turned the path down
    // The expected angle comes from the current velocity, not the launch: (10, 10) would give 45
    // degrees, and a flatter path gives less.
    EXPECT_NEAR(a->transform().rotation(), normalizeDegrees(std::atan2(v.y, v.x) * kRad2Deg), 1.0);
}

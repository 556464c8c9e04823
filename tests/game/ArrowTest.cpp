// Arrow reactions to name markers, in their order, and the two-flag death report.
#include "GameFixture.h"
#include "engine/physics/Collider2D.h"

#include "game/Pyxa_ArrowScript.h"
#include "game/Pyxa_ParticleEffect.h"
#include "game/Pyxa_SoundControl.h"
#include "objects/Pyxa_TNTScript.h"
#include <cmath>

using namespace eng;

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
        c.rigidbody = o->getComponentInParent<Rigidbody2D>();
        c.gameObject = c.rigidbody ? &c.rigidbody->gameObject() : o;
        c.contacts = std::move(points);
        a->onCollisionEnter(c);
    }
};

TEST_F(Arrows, EachMarkerReaction) {
    auto* a = spawn();
    hit(a, "MovingPlatform");
    engine->runFrames(1);
    EXPECT_TRUE(a->isHit);
    EXPECT_EQ(a->gameObject().parent(), engine->find("MovingPlatform"));
    EXPECT_EQ(a->getComponent<Rigidbody2D>(), nullptr);

    a = spawn();
    hit(a, "KnifeBlock");
    engine->runFrames(1);
    EXPECT_TRUE(a->isHit && a->gameObject().isStatic);
    EXPECT_EQ(a->getComponent<Rigidbody2D>(), nullptr);
    EXPECT_EQ(a->gameObject().parent(), nullptr);

    a = spawn();
    hit(a, "TNT");
    EXPECT_TRUE(engine->find("TNT")->getComponent<Pyxa_TNTScript>()->Explode);
    EXPECT_TRUE(a->isHit);

    a = spawn();
    Ref<GameObject> wheelArrow = &a->gameObject();
    hit(a, "Wheel");
    EXPECT_FALSE(a->isHit);
    EXPECT_FALSE(a->enabled());
    seconds(1.9);
    EXPECT_TRUE(wheelArrow);
    EXPECT_EQ(wheelArrow->parent(), engine->find("Wheel"));
    seconds(0.2);
    EXPECT_FALSE(wheelArrow);

    a = spawn();
    Ref<GameObject> balloonArrow = &a->gameObject();
    hit(a, "RedBaloon");
    engine->runFrames(1);
    EXPECT_FALSE(balloonArrow);
    EXPECT_EQ(engine->find("RedBaloon"), nullptr);
    EXPECT_NE(engine->find("PopEffect"), nullptr);

    a = spawn();
    Ref<GameObject> ropeArrow = &a->gameObject();
    a->isHit = true; // the whole rope goes even after the arrow has stuck somewhere
    hit(a, "Rope/rope1");
    engine->runFrames(1);
    EXPECT_EQ(engine->find("Rope"), nullptr);
    EXPECT_FALSE(ropeArrow);

    a = spawn();
    gm().KnifeOfLevel = gm().BaloonOfLevel = gm().BombOfLevel = 4;
    hit(a, "Ally/AllieBody");
    EXPECT_TRUE(gm().GameOver);
    EXPECT_EQ(gm().KnifeOfLevel + gm().BaloonOfLevel + gm().BombOfLevel, 0);
    EXPECT_EQ(a->gameObject().parent(), engine->find("Ally/AllieBody"));
}

TEST_F(Arrows, EnemyHitKillsOnceSpawnsBloodPerPointAndRemovesTheArrow) {
    auto* hits = findObjectOfType<Pyxa_SoundControl>()->RagdollHitSound.get();
    auto* enemy = engine->find("Enemy")->getComponent<Pyxa_EnemyScript>();
    EXPECT_EQ(gm().BadPeopleInScene, 1);
    auto* a1 = spawn();
    auto* a2 = spawn();
    Ref<GameObject> g1 = &a1->gameObject();
    int sounds = hits->playCount();
    // Two arrows in the same step: one count decrement.
    hit(a1, "Enemy/CharHead", {{1, 1}, {1.2f, 1}});
    EXPECT_EQ(hits->playCount() - sounds, 2); // once per contact point
    EXPECT_EQ(engine->findObjectsOfType<Pyxa_ParticleEffect>().size(), 2u);
    hit(a2, "Enemy/CharBody");
    EXPECT_TRUE(enemy->IsDead);
    engine->runFrames(1);
    EXPECT_EQ(gm().BadPeopleInScene, 0);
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
    EXPECT_EQ(a->getComponent<Rigidbody2D>()->velocity().x, 0);
    EXPECT_EQ(fruit->playCount(), before + 1);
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
    EXPECT_NEAR(a->transform().rotation(), normalizeDegrees(std::atan2(v.y, v.x) * kRad2Deg), 1.0);
}

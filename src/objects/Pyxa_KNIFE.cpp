/*
 * Turns the blade along its velocity while it flies, then lets the marker on the struck collider's
 * object decide what a hit does. Most hits that stop the blade set iscollided, which shuts out
 * later contacts, and switch off its physics or destroy it. Enemy hits also kill, bleed and break
 * joints.
 */
#include "Pyxa_KNIFE.h"

#include "LevelRules.h"
#include "core/GameRules.h"
#include "core/NameMarkers.h"
#include "engine/Engine.h"
#include "engine/physics/BoxCollider2D.h"
#include "game/Pyxa_EnemyScript.h"
#include "game/Pyxa_SoundControl.h"

#include <cmath>

QUIVER_COMPONENT(Pyxa_KNIFE)

using namespace eng;

namespace {
// Compared in squared form to spare a square root: the limit on v.lengthSquared() is 0.25.
constexpr float kMinSpeed = 0.5f; // units per second
}

void Pyxa_KNIFE::start() { thisRigidbody = getComponent<Rigidbody2D>(); }

void Pyxa_KNIFE::update() {
    Rigidbody2D* rb = thisRigidbody.get();
    // The body can be gone while the blade still exists, because an enemy hit destroys it.
    if (!rb || rb->isRemoved()) return;
    Vec2 v = rb->velocity();
    // A resting or gently swinging blade keeps its angle: only a real flight turns it.
    if (v.lengthSquared() < kMinSpeed * kMinSpeed) return;
    // The angle is measured from the positive x axis: a velocity of (3, 3) gives 45 degrees, (0,
    // -3) gives -90.
    transform().setRotation(std::atan2(v.y, v.x) * kRad2Deg);
}

void Pyxa_KNIFE::onCollisionEnter(const Collision2D& c) {
    if (iscollided || !c.collider) return;
    // Markers are read from the collider's own object, while parenting and destruction act on
    // c.gameObject, which may be null.
    GameObject& named = c.collider->gameObject();
    GameObject* other = c.gameObject;
    Rigidbody2D* rb = getComponent<Rigidbody2D>();
    // These checks are separate ifs, not an else chain: iscollided blocks later calls but not the
    // remaining checks of this one.
    if (hasMarker(named, "TNT")) {
        destroy(&gameObject());
        iscollided = true;
    }
    // iscollided stays false here, so a blade that pops a balloon can still hit something else.
    if (hasMarker(named, "Baloon")) destroy(other);
    if (hasMarker(named, "Stone")) {
        iscollided = true;
        gameObject().setParent(other);
        if (rb) {
            rb->setVelocity({0, 0});
            rb->setSimulated(false);
        }
    }
    if (hasMarker(named, "rope")) {
        iscollided = true;
        // The parent of the struck piece is destroyed, not just the piece itself.
        if (other && other->parent()) destroy(other->parent());
        destroy(&gameObject());
    }
    if (hasMarker(named, "Wall")) {
        iscollided = true;
        if (rb) {
            rb->setKinematic(true);
            rb->setSimulated(false);
        }
        gameObject().isStatic = true;
        destroy(&gameObject(), 2);
    }
    if (hasMarker(named, "Crate")) {
        iscollided = true;
        Pyxa_SoundControl::play(&Pyxa_SoundControl::ObjectHitSound);
        if (rb) rb->setSimulated(false);
        if (auto* box = getComponent<BoxCollider2D>()) box->setEnabled(false);
        gameObject().setParent(other);
        setEnabled(false);
        destroy(&gameObject(), 2);
    }
    if (hasMarker(named, "Allie")) rules::allyLoss();
    if (hasMarker(named, "Char")) {
        iscollided = true;
        gameObject().setParent(other);
        if (rb) {
            rb->setKinematic(true);
            rb->setSimulated(false);
            destroy(rb);
        }
        Pyxa_EnemyScript* enemy = other ? rules::enemyOnParent(*other) : nullptr;
        // A blade that hits a dead enemy still sticks, but makes no sound or blood and does not
        // kill again.
        if (!enemy || enemy->IsDead) return;
        Pyxa_SoundControl::play(&Pyxa_SoundControl::RagdollHitSound);
        setEnabled(false);
        enemy->kill();
        // One effect is created per contact point, so two contacts give two.
        if (BloodEffect)
            for (Vec2 p : c.contacts)
                instantiate(BloodEffect, p, 0);
        breakJoints(named);
    }
}

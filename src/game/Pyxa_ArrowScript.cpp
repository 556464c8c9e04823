/*
 * Launches an arrow and decides what each contact does from markers in the name of the object it
 * hit. isHit records that the arrow has already stuck or struck, and most branches return early on
 * it. Sticking means becoming a child of the object hit and losing the body, so the arrow follows
 * that object instead of the physics.
 */
#include "Pyxa_ArrowScript.h"

#include "Pyxa_EnemyScript.h"
#include "Pyxa_GameManager.h"
#include "Pyxa_SoundControl.h"
#include "core/Explosive.h"
#include "core/NameMarkers.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/physics/BoxCollider2D.h"

QUIVER_COMPONENT(Pyxa_ArrowScript)

using namespace eng;

void Pyxa_ArrowScript::onEnable() {
    isHit = false;
    gameManager = findObjectOfType<Pyxa_GameManager>();
}

void Pyxa_ArrowScript::start() {
    thisrigidbody = getComponent<Rigidbody2D>();
    // Pushes along the arrow's own right axis, so its rotation at spawn sets the direction of the
    // shot.
    if (thisrigidbody) thisrigidbody->addImpulse(transform().right() * 100.0f);
}

void Pyxa_ArrowScript::removeBody() {
    if (Rigidbody2D* rb = getComponent<Rigidbody2D>()) destroy(rb);
}

void Pyxa_ArrowScript::onTriggerEnter(Collider2D& other) {
    if (!hasMarker(other.gameObject(), "Obstacle")) return;
    // The arrow loses its speed but keeps its body, and isHit stays false, so a later collision
    // still counts.
    if (thisrigidbody) thisrigidbody->setVelocity({0, 0});
    Pyxa_SoundControl::play(&Pyxa_SoundControl::FruitSound);
    destroy(&other.gameObject());
}

void Pyxa_ArrowScript::onCollisionEnter(const Collision2D& c) {
    if (!c.collider) return;
    // Markers are read from the collider's own object, while parenting and destruction use the
    // collision's gameObject.
    const GameObject& named = c.collider->gameObject();
    GameObject* other = c.gameObject;
    // The marker tests are separate ifs, so a name with several markers can run several branches,
    // in this order.
    if (hasMarker(named, "Platform")) {
        if (isHit) return;
        gameObject().setParent(other);
        removeBody();
        isHit = true;
    }
    if (hasMarker(named, "Knife")) {
        if (isHit) return;
        removeBody();
        gameObject().isStatic = true;
        isHit = true;
    }
    if (hasMarker(named, "TNT")) {
        if (isHit) return;
        removeBody();
        if (other) setOffExplosives(*other);
        isHit = true;
    }
    if (hasMarker(named, "Wheel")) {
        if (isHit) return;
        gameObject().setParent(other);
        removeBody();
        setEnabled(false);
        destroy(&gameObject(), 2.0f);
    }
    if (hasMarker(named, "Baloon")) {
        if (isHit) return;
        destroy(&gameObject());
        if (other) {
            destroy(other);
            if (BaloonPopEffect) instantiate(BaloonPopEffect, other->transform().position(), 0);
        }
    }
    if (hasMarker(named, "Allie")) {
        if (isHit) return;
        isHit = true;
        if (Pyxa_GameManager* gm = gameManager.get()) gm->allyLoss();
        removeBody();
        gameObject().setParent(other);
        Pyxa_SoundControl::play(&Pyxa_SoundControl::RagdollHitSound);
    }
    if (hasMarker(named, "rope")) {
        if (other && other->parent()) destroy(other->parent());
        destroy(&gameObject());
    }
    // Names without "Char" end here, including those handled above.
    if (!hasMarker(named, "Char")) return;
    if (!isHit) {
        isHit = true;
        // Blood and sound are repeated for each contact point, so two points give two of each.
        for (Vec2 p : c.contacts) {
            if (BloodEffect) instantiate(BloodEffect, p, 0);
            Pyxa_SoundControl::play(&Pyxa_SoundControl::RagdollHitSound);
        }
        // The enemy component is searched for up the hierarchy from the part hit; one already dead
        // is not killed again.
        if (other)
            if (auto* enemy = other->getComponentInParent<Pyxa_EnemyScript>(); enemy && !enemy->IsDead)
                enemy->kill();
        if (Rigidbody2D* rb = thisrigidbody.get()) {
            rb->setBodyType(RigidbodyType2D::Kinematic);
            rb->setSimulated(false);
            rb->setVelocity({0, 0});
        }
        gameObject().setParent(other);
        removeBody();
    }
    setEnabled(false);
    destroy(&gameObject(), 2.0f);
}

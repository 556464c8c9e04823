/*
 * Ties a balloon to a liftable body and floats it upwards. A hit on such a body creates a holder
 * point there, adds a distance joint to the body, and calls inflate, which swaps the colliders and
 * sets Collided. That flag blocks further attachments and lets update start the growth. The joint
 * lives on the hit body, not on the balloon, so several balloons can hang on one body.
 */
#include "Pyxa_Baloon2.h"

#include "BalloonGrowth.h"
#include "LevelRules.h"
#include "core/NameMarkers.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/DistanceJoint2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/SpriteRenderer.h"
#include "game/Pyxa_EnemyScript.h"

QUIVER_COMPONENT(Pyxa_Baloon2)

using namespace eng;

void Pyxa_Baloon2::start() {
    thisLinerenderer = getComponent<LineRenderer>();
    transform().setLocalScale({0.15f, 0.15f});
    // The shot flies with its bullet collider; inflate swaps the two when the balloon attaches.
    if (BaloonCollider) BaloonCollider->setEnabled(false);
    if (BulletCollider) BulletCollider->setEnabled(true);
    gameObject().name = "empty";
}

void Pyxa_Baloon2::inflate() {
    if (auto* sr = getComponent<SpriteRenderer>(); sr && baloonSprite) sr->setSprite(baloonSprite.value);
    if (BaloonCollider) BaloonCollider->setEnabled(true);
    if (BulletCollider) BulletCollider->setEnabled(false);
    if (auto* rb = getComponent<Rigidbody2D>()) {
        // Gravity is reversed and multiplied by 20, which gives the balloon its steady lift; the
        // force is a single extra push.
        rb->setGravityScale(-20);
        rb->addForce({0, 100});
    }
    Collided = true;
}

void Pyxa_Baloon2::onCollisionEnter(const Collision2D& c) {
    if (!c.collider) return;
    GameObject& other = c.collider->gameObject();
    if (hasMarker(other, "Spike")) destroy(&gameObject()); // at the end of the frame: the rest still runs
    log::info(other.name);
    bool liftable = hasMarker(other, "Char") || hasMarker(other, "Crate") || hasMarker(other, "Allie") ||
                    hasMarker(other, "TNT") || hasMarker(other, "Ball");
    if (!liftable || Collided) return;
    gameObject().name = "Baloon";

    Vec2 at = c.contacts.empty() ? transform().position() : c.contacts.front();
    GameObject* holder = Emptyobj ? instantiate(Emptyobj, at, 0) : Engine::get().createObject("Holder");
    // Collided is still false here, so a later hit can try to attach again.
    if (!holder) return;
    holder->transform().setPosition(at);
    holder->transform().setLocalScale({1, 1});
    holder->setParent(&other, true);
    incomingObjpt = holder;

    // Must be read before addComponent, or the joint just added would be found and every balloon
    // would count as a later one.
    bool hadJoint = other.getComponent<DistanceJoint2D>() != nullptr;
    auto* joint = other.addComponent<DistanceJoint2D>();
    Rigidbody2D* rb = getComponent<Rigidbody2D>();
    inflate();
    if (rb) rb->setVelocity({0, 0}); // the pending force still applies
    if (!hadJoint) {
        joint->autoConfigureDistance = false;
        joint->autoConfigureConnectedAnchor = false;
        // The holder is a child of the hit object, so its local position is the contact point in
        // the frame of the body that owns the joint.
        joint->anchor = holder->transform().localPosition();
        joint->distance = 2;
        joint->setEnabled(true);
        joint->setConnectedBody(rb);
        // An enemy keeps a list of the balloons tied to its parts; here the enemy may sit on the
        // part or on any ancestor.
        if (hasMarker(other, "Char"))
            if (auto* enemy = rules::enemyAbove(other)) enemy->connectedbaloons.emplace_back(&gameObject());
        return;
    }
    // Later balloons reset every joint on the body and take over those that lost their balloon.
    for (auto* j : other.getComponents<DistanceJoint2D>()) {
        j->autoConfigureDistance = false;
        j->distance = 2;
        // The joint added above has no connected body yet, so it is tied here as well. With one
        // live balloon on the body, only the new joint takes this one; the older joint keeps its
        // balloon and just has its length set to 2 again.
        if (!j->connectedBody) {
            j->anchor = holder->transform().localPosition();
            j->autoConfigureConnectedAnchor = false;
            j->setConnectedBody(rb);
        }
    }
}

void Pyxa_Baloon2::update() {
    if (!Collided) return;
    balloons::grow(*this, thisLinerenderer.get(), incomingObjpt.get(), t, 1.0f / 20.0f);
}

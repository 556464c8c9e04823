/*
 * Sticks a balloon shot to what it hits and then lets it grow. The start step shrinks it and
 * switches its hinge off. The first hit on a marked object sets Collided, puts a holder point on
 * that object and pins the hinge at the contact; from then on each update hands t and the holder
 * to balloons::grow.
 */
#include "Pyxa_Baloon.h"

#include "BalloonGrowth.h"
#include "LevelRules.h"
#include "core/NameMarkers.h"
#include "engine/Engine.h"
#include "engine/Time.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Rigidbody2D.h"

QUIVER_COMPONENT(Pyxa_Baloon)

using namespace eng;

void Pyxa_Baloon::start() {
    gameObject().name = "Bomb";
    thisHingeJoint = getComponent<HingeJoint2D>();
    if (thisHingeJoint) thisHingeJoint->setEnabled(false);
    transform().setLocalScale({0.2f, 0.2f});
}

void Pyxa_Baloon::onCollisionEnter(const Collision2D& c) {
    if (!c.collider) return;
    GameObject& named = c.collider->gameObject();
    if (hasMarker(named, "Char") || hasMarker(named, "Crate") || hasMarker(named, "Allie")) {
        gameObject().name = "Baloon";
        if (ThisSpriterend && baloonSprite) ThisSpriterend->setSprite(baloonSprite.value);
        if (thisCircleCollider) thisCircleCollider->setEnabled(false);
        // Everything below runs once: a second marked hit must not add another holder or move the
        // hinge to a new body.
        if (Collided) return;
        Collided = true;
        if (thisHingeJoint) thisHingeJoint->setEnabled(true);
        if (thisCollider) thisCollider->setEnabled(true);

        // A collision reported without contact points falls back to the balloon's own position.
        Vec2 at = c.contacts.empty() ? transform().position() : c.contacts.front();
        GameObject* h = ChildObj ? instantiate(ChildObj, at, 0) : Engine::get().createObject("Holder");
        if (h) {
            h->transform().setPosition(at);
            h->setParent(c.gameObject, true);
            holder = h;
        }
        Rigidbody2D* rb = getComponent<Rigidbody2D>();
        if (rb) {
            // A negative gravity scale makes the body rise instead of fall.
            rb->setGravityScale(-0.8f);
            rb->addForce({0, 100});
        }
        if (thisHingeJoint) {
            Rigidbody2D* otherRb = named.getComponent<Rigidbody2D>();
            // The anchors are set by hand below, so automatic placement is turned off before the
            // body is connected.
            thisHingeJoint->autoConfigureConnectedAnchor = false;
            thisHingeJoint->setConnectedBody(otherRb);
            // Both anchors meet at the contact point, each in its own body's frame (the world's
            // when there is no connected body).
            thisHingeJoint->connectedAnchor = otherRb ? named.transform().inverseTransformPoint(at) : at;
            thisHingeJoint->anchor = transform().inverseTransformPoint(at);
        }
        // Drops the speed left over from the impact; the upward force added above is still pending
        // and acts in the next physics step.
        if (rb) rb->setVelocity({0, 0});
    }
    // Checked on every hit, attached or not.
    if (hasMarker(named, "Spike")) destroy(&gameObject());
}

void Pyxa_Baloon::update() {
    if (!Collided) return;
    balloons::grow(*this, thisLinerenderer.get(), holder.get(), t, 1.0f);
}

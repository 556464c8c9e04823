#include "ArrowFlight.h"

#include "engine/physics/Rigidbody2D.h"

#include <cmath>

QUIVER_COMPONENT(ArrowFlight)

using namespace eng;

void ArrowFlight::onCollisionEnter(const Collision2D&) { struck = true; }

void ArrowFlight::lateUpdate() {
    // The contact's bounce velocity is not the flight: an arrow that struck anything keeps its angle.
    if (struck) return;
    Rigidbody2D* rb = getComponent<Rigidbody2D>();
    // Stuck arrows have lost their body or stopped simulating: they keep the angle they hit with.
    if (!rb || rb->bodyType() != RigidbodyType2D::Dynamic || !rb->simulated()) return;
    Vec2 v = rb->velocity();
    if (v.length() < minSpeed) return;
    transform().setRotation(std::atan2(v.y, v.x) * kRad2Deg);
    rb->setAngularVelocity(0);
}

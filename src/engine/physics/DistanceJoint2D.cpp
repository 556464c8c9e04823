/*
 * Builds a Box2D distance joint between two anchors, either a rigid rod or a string with only an
 * upper limit, and reports when the fields differ from the built values.
 */
#include "DistanceJoint2D.h"
#include "Box2D.h"

#include "Rigidbody2D.h"

#include <algorithm>

namespace eng {

QUIVER_COMPONENT(DistanceJoint2D)

b2Joint* DistanceJoint2D::create(b2World& w, const Frames& f) {
    b2DistanceJointDef d;
    d.bodyA = f.other;
    d.bodyB = f.own;
    d.localAnchorA = toB2(f.otherAnchor);
    d.localAnchorB = toB2(f.ownAnchor);
    d.collideConnected = enableCollision;
    if (autoConfigureDistance)
        distance = (f.other->GetWorldPoint(toB2(f.otherAnchor)) - f.own->GetWorldPoint(toB2(f.ownAnchor))).Length();
    // Coinciding anchors measure 0, so the length is held at b2_linearSlop or more.
    float len = std::max(distance, b2_linearSlop);
    d.length = len;
    d.maxLength = len;
    d.minLength = maxDistanceOnly ? 0.0f : len;
    d.stiffness = 0; // rigid at the limits, no spring
    d.damping = 0;
    // Stored unclamped, because updateLive() compares it with the field itself.
    liveDistance_ = distance;
    liveMaxOnly_ = maxDistanceOnly;
    return w.CreateJoint(&d);
}

bool DistanceJoint2D::updateLive() { return distance != liveDistance_ || maxDistanceOnly != liveMaxOnly_; }

} // namespace eng

/*
 * Builds a Box2D revolute joint from the hinge's fields and keeps it in step with later edits.
 * create() also stores each pushed limit and motor value in a live copy; updateLive() compares the
 * fields with those copies and sends only what differs. The fields stay in degrees and are
 * converted where they cross into Box2D.
 */
#include "HingeJoint2D.h"
#include "Box2D.h"

#include "Rigidbody2D.h"

#include <algorithm>

namespace eng {

QUIVER_COMPONENT(HingeJoint2D)

b2Joint* HingeJoint2D::create(b2World& w, const Frames& f) {
    b2RevoluteJointDef d;
    d.bodyA = f.other;
    d.bodyB = f.own;
    d.localAnchorA = toB2(f.otherAnchor);
    d.localAnchorB = toB2(f.ownAnchor);
    // Taking the present angle difference as the reference makes jointAngle() start at 0 for each
    // new joint.
    d.referenceAngle = f.own->GetAngle() - f.other->GetAngle();
    d.collideConnected = enableCollision;
    liveLimits_ = useLimits;
    liveLower_ = lowerAngle;
    liveUpper_ = upperAngle;
    liveMotor_ = useMotor;
    liveSpeed_ = motorSpeed;
    liveTorque_ = maxMotorTorque;
    d.enableLimit = useLimits;
    // Sorted because Box2D requires lower <= upper: fields of 30 and -45 become limits of -45 and
    // 30 degrees.
    d.lowerAngle = std::min(lowerAngle, upperAngle) * kDeg2Rad;
    d.upperAngle = std::max(lowerAngle, upperAngle) * kDeg2Rad;
    d.enableMotor = useMotor;
    d.motorSpeed = motorSpeed * kDeg2Rad;
    d.maxMotorTorque = maxMotorTorque;
    return w.CreateJoint(&d);
}

bool HingeJoint2D::updateLive() {
    // syncJoint() calls this only while a joint is live, so the pointer isn't tested.
    auto* j = static_cast<b2RevoluteJoint*>(joint());
    if (useLimits != liveLimits_) j->EnableLimit(liveLimits_ = useLimits);
    if (lowerAngle != liveLower_ || upperAngle != liveUpper_) {
        liveLower_ = lowerAngle;
        liveUpper_ = upperAngle;
        j->SetLimits(std::min(lowerAngle, upperAngle) * kDeg2Rad,
                     std::max(lowerAngle, upperAngle) * kDeg2Rad);
    }
    if (useMotor != liveMotor_) j->EnableMotor(liveMotor_ = useMotor);
    if (motorSpeed != liveSpeed_) j->SetMotorSpeed((liveSpeed_ = motorSpeed) * kDeg2Rad);
    if (maxMotorTorque != liveTorque_) j->SetMaxMotorTorque(liveTorque_ = maxMotorTorque);
    return false;
}

float HingeJoint2D::jointAngle() const {
    auto* j = static_cast<b2RevoluteJoint*>(joint());
    return j ? j->GetJointAngle() * kRad2Deg : 0.0f;
}

float HingeJoint2D::jointSpeed() const {
    auto* j = static_cast<b2RevoluteJoint*>(joint());
    return j ? j->GetJointSpeed() * kRad2Deg : 0.0f;
}

} // namespace eng

#pragma once
// A hinge: the two bodies share a point and turn about it (a Box2D revolute joint).
#include "Joint2D.h"

namespace eng {

class HingeJoint2D : public Joint2D {
  public:
    bool useLimits = false;
    float lowerAngle = 0; // degrees, this body relative to the connected one
    float upperAngle = 0;
    bool useMotor = false;
    float motorSpeed = 0; // degrees per second
    float maxMotorTorque = 10000;

    // Angle of this body relative to the connected one since the joint was made, degrees.
    float jointAngle() const;
    float jointSpeed() const; // degrees per second

    static void describe(Describe<HingeJoint2D>& d) {
        Joint2D::describe(d);
        d.field("useLimits", &HingeJoint2D::useLimits)
            .field("lowerAngle", &HingeJoint2D::lowerAngle)
            .field("upperAngle", &HingeJoint2D::upperAngle)
            .field("useMotor", &HingeJoint2D::useMotor)
            .field("motorSpeed", &HingeJoint2D::motorSpeed)
            .field("maxMotorTorque", &HingeJoint2D::maxMotorTorque, 0, 1e12);
    }

  protected:
    b2Joint* create(b2World& w, const Frames& f) override;
    bool updateLive() override;

  private:
    bool liveLimits_ = false, liveMotor_ = false;
    float liveLower_ = 0, liveUpper_ = 0, liveSpeed_ = 0, liveTorque_ = 0;
};

} // namespace eng

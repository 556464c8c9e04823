#pragma once
// Keeps two anchor points at a fixed distance (a Box2D distance joint with equal min and max).
#include "Joint2D.h"

namespace eng {

class DistanceJoint2D : public Joint2D {
  public:
    // Unlike hinges, the connected anchor is not configured by default: anchored to the world at
    // its own anchor, the distance would be zero.
    DistanceJoint2D() { autoConfigureConnectedAnchor = false; }

    float distance = 1;
    // Takes the distance the anchors have when the joint is made.
    bool autoConfigureDistance = true;
    // Only the maximum is kept: the anchors may come closer (a string rather than a rod).
    bool maxDistanceOnly = false;

    static void describe(Describe<DistanceJoint2D>& d) {
        Joint2D::describe(d);
        d.field("distance", &DistanceJoint2D::distance, 0, 1e6)
            .field("autoConfigureDistance", &DistanceJoint2D::autoConfigureDistance)
            .field("maxDistanceOnly", &DistanceJoint2D::maxDistanceOnly);
    }

  protected:
    b2Joint* create(b2World& w, const Frames& f) override;
    bool updateLive() override;

  private:
    float liveDistance_ = 0;
    bool liveMaxOnly_ = false;
};

} // namespace eng

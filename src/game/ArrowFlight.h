#pragma once
// Keeps a flying arrow pointing along its velocity, so it flies and lands point first.
#include "engine/Data.h"
#include "engine/physics/Collider2D.h"

class ArrowFlight : public eng::Component {
  public:
    float minSpeed = 1; // slower than this (units/s) the arrow keeps its angle
    bool struck = false; // set at the first contact: from then on the arrow keeps the angle it hit with

    void lateUpdate() override;
    void onCollisionEnter(const eng::Collision2D& c) override;

    static void describe(eng::Describe<ArrowFlight>& d) { d.field("minSpeed", &ArrowFlight::minSpeed); }
};

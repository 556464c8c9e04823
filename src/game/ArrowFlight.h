#pragma once
// Keeps a flying arrow pointing along its velocity, so it flies and lands point first.
#include "engine/Data.h"

class ArrowFlight : public eng::Component {
  public:
    float minSpeed = 1; // slower than this (units/s) the arrow keeps its angle

    void lateUpdate() override;

    static void describe(eng::Describe<ArrowFlight>& d) { d.field("minSpeed", &ArrowFlight::minSpeed); }
};

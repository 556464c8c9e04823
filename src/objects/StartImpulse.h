#pragma once
// Pushes its body once along its own right axis when it starts: the launch of a projectile whose
// behaviour has no start impulse of its own (the second arrow kind, sent out by shooters and portals).
#include "engine/Data.h"

class StartImpulse : public eng::Component {
  public:
    float impulse = 100;

    void start() override;

    static void describe(eng::Describe<StartImpulse>& d) { d.field("impulse", &StartImpulse::impulse); }
};

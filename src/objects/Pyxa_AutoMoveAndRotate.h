#pragma once
// Turns its object at a constant rate (degrees per second; z turns it in the plane of the scene).
#include "Vec3.h"

class Pyxa_AutoMoveAndRotate : public eng::Component {
  public:
    Vec3 Speed;

    void update() override;

    static void describe(eng::Describe<Pyxa_AutoMoveAndRotate>& d) {
        d.field("Speed", &Pyxa_AutoMoveAndRotate::Speed);
    }
};

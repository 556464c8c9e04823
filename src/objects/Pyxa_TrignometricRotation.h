#pragma once
// Swings its object's rotation about its start angle (z turns it in the plane of the scene).
#include "Vec3.h"

class Pyxa_TrignometricRotation : public eng::Component {
  public:
    Vec3 AngleLimit; // degrees
    Vec3 RotationFrequency;

    void start() override;
    void update() override;

    static void describe(eng::Describe<Pyxa_TrignometricRotation>& d) {
        d.field("AngleLimit", &Pyxa_TrignometricRotation::AngleLimit)
            .field("RotationFrequency", &Pyxa_TrignometricRotation::RotationFrequency);
    }

  private:
    Vec3 FinalRotation;
    Vec3 StartRotation;
};

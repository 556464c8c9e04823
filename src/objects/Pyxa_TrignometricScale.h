/*
 * Pairs a limit with a frequency for each axis and keeps the start scale as the fixed centre of
 * the pulse.
 */
#pragma once
// Pulses its object's scale about its start scale.
#include "Vec3.h"

class Pyxa_TrignometricScale : public eng::Component {
  public:
    Vec3 ScaleLimit;
    Vec3 ScaleFrequency;

    void start() override;
    void update() override;

    static void describe(eng::Describe<Pyxa_TrignometricScale>& d) {
        d.field("ScaleLimit", &Pyxa_TrignometricScale::ScaleLimit)
            .field("ScaleFrequency", &Pyxa_TrignometricScale::ScaleFrequency);
    }

  private:
    // Run-time state, left out of describe(); start() must fill StartScale before the first
    // update.
    Vec3 FinalScale;
    Vec3 StartScale;
};

#pragma once
// Moves its object to and fro (or round a circle) about its start position.
#include "Vec3.h"

class Pyxa_TrignometricMovement : public eng::Component {
  public:
    Vec3 Distance;
    Vec3 MovementFrequency;
    bool circular = false; // y follows a cosine: equal x and y values trace a circle

    void start() override;
    void update() override;

    static void describe(eng::Describe<Pyxa_TrignometricMovement>& d) {
        d.field("Distance", &Pyxa_TrignometricMovement::Distance)
            .field("MovementFrequency", &Pyxa_TrignometricMovement::MovementFrequency)
            .field("circular", &Pyxa_TrignometricMovement::circular);
    }

  private:
    Vec3 Moveposition;
    Vec3 startPosition;
};

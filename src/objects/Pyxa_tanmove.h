#pragma once
// Moves its object along tangents of time about its start position: it leaves one side and comes
// back from the other once every pi / frequency seconds.
#include "Vec3.h"

class Pyxa_tanmove : public eng::Component {
  public:
    Vec3 Distance;
    Vec3 MovementFrequency;

    void start() override;
    void update() override;

    static void describe(eng::Describe<Pyxa_tanmove>& d) {
        d.field("Distance", &Pyxa_tanmove::Distance)
            .field("MovementFrequency", &Pyxa_tanmove::MovementFrequency);
    }

  private:
    Vec3 Moveposition;
    Vec3 startPosition;
};

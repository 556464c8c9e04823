#pragma once
// Follows the level's way-points in order at a constant speed, starting over after the last.
#include "engine/Data.h"

class Pyxa_WayMovement : public eng::Component {
  public:
    float speed = 5; // units per second
    int waypointindex = 0;

    void start() override;
    void update() override;
    // Targets the next way-point (the first after the last).
    void Nextpoint();

    static void describe(eng::Describe<Pyxa_WayMovement>& d) {
        d.field("speed", &Pyxa_WayMovement::speed)
            .field("waypointindex", &Pyxa_WayMovement::waypointindex)
            .method("Nextpoint", &Pyxa_WayMovement::Nextpoint);
    }

    eng::GameObject* target() const { return target_.get(); }

  private:
    eng::Ref<eng::GameObject> target_;
};

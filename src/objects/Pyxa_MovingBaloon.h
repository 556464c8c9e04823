#pragma once
// A free balloon placed in a level: one push when the level starts (again on key A, a test hook).
#include "engine/Data.h"

class Pyxa_MovingBaloon : public eng::Component {
  public:
    eng::Vec2 moveDirection; // direction and strength of the push

    void start() override;
    void update() override;

    static void describe(eng::Describe<Pyxa_MovingBaloon>& d) {
        d.field("moveDirection", &Pyxa_MovingBaloon::moveDirection);
    }

  private:
    void push();
};

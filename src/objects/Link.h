#pragma once
// Marks a rope link; tells its rope when the link object goes away.
#include "engine/Bound.h"
#include "engine/Data.h"

class Link : public eng::Component {
  public:
    // The rope's bookkeeping, bound to the rope: silent once the rope is gone.
    eng::Bound<void(eng::GameObject&)> removeMeFromList;

    void onDestroy() override {
        auto cb = removeMeFromList;
        removeMeFromList.reset();
        cb(gameObject());
    }
};

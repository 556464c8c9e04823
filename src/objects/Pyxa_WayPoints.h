#pragma once
// The way-points of the level: its children in order, shared by every follower.
#include "engine/Data.h"

#include <vector>

class Pyxa_WayPoints : public eng::Component {
  public:
    // One list for the whole game, filled by the last way-points object created.
    inline static std::vector<eng::Ref<eng::GameObject>> points;

    void awake() override;
};

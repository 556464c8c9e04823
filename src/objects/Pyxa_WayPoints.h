#pragma once
// The way-points of the level: its children in order, shared by every follower.
#include "engine/Data.h"
#include "engine/PerEngine.h"

#include <vector>

class Pyxa_WayPoints : public eng::Component {
  public:
    // One list for the engine's game, filled by the last way-points object created.
    inline static eng::PerEngine<std::vector<eng::Ref<eng::GameObject>>> points;

    void awake() override;
};

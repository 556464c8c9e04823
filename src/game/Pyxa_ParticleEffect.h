#pragma once
// A one-second effect that removes its own object.
#include "engine/Data.h"

class Pyxa_ParticleEffect : public eng::Component {
  public:
    void onEnable() override;
};

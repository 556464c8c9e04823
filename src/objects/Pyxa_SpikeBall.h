#pragma once
// A spike ball: kills the enemies and hurts the allies it touches, sets off TNT.
#include "engine/Data.h"

class Pyxa_SpikeBall : public eng::Component {
  public:
    void onCollisionEnter(const eng::Collision2D& c) override;
};

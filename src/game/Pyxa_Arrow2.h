#pragma once
// A simpler arrow that only stops at walls and sticks in crates, costing one arrow at its first stop.
#include "engine/Data.h"
#include "engine/physics/Rigidbody2D.h"

class Pyxa_GameManager;

class Pyxa_Arrow2 : public eng::Component {
  public:
    eng::Ref<eng::Rigidbody2D> thisRigidbody;
    int isHit = 0;
    eng::Ref<Pyxa_GameManager> gameManager;

    void onEnable() override;
    void start() override;
    void onCollisionEnter(const eng::Collision2D& c) override;
};

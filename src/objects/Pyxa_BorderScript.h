#pragma once
// The level's limits: an enemy entering dies, an ally entering loses the level.
#include "engine/Data.h"

class Pyxa_GameManager;

class Pyxa_BorderScript : public eng::Component {
  public:
    eng::Ref<Pyxa_GameManager> gameManger;

    void onEnable() override;
    void onTriggerEnter(eng::Collider2D& other) override;
};

#pragma once
// Stores the level as completed when the won panel shows it.
#include "engine/Data.h"

class Pyxa_LevelComplete : public eng::Component {
  public:
    void onEnable() override;
};

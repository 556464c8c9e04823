#pragma once
// The won panel's stars: lit by the arrows left at the win; the level's best is kept.
#include "engine/Data.h"

class Pyxa_LevelStars : public eng::Component {
  public:
    int shownStars = 0; // stars of this win

    void onEnable() override;
};

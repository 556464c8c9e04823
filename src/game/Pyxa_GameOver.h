#pragma once
// Asks for the end-of-game interstitial whenever its object shows.
#include "engine/Data.h"

class Pyxa_GameOver : public eng::Component {
  public:
    void onEnable() override;
    void EmptyCallback() {}
};

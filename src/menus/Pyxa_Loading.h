#pragma once
// A loading panel: once shown it opens, 2 s of game time later, the scene stored under "LevelLoad".
#include "engine/Data.h"
#include "engine/ui/Image.h"

class Pyxa_Loading : public eng::Component {
  public:
    static constexpr float kDelay = 2.0f;
    eng::Ref<eng::Image> progressBar; // optional: filled over the delay

    void onEnable() override;
    void update() override;

    static void describe(eng::Describe<Pyxa_Loading>& d) { d.field("progressBar", &Pyxa_Loading::progressBar); }

  private:
    float shownFor_ = 0;
};

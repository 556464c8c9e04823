#pragma once
// The level's line of info (its record's Info) shown at the start of the level, then faded out.
#include "engine/Data.h"
#include "engine/ui/Text.h"

class LevelInfoLine : public eng::Component {
  public:
    eng::Ref<eng::Text> label;
    eng::Ref<eng::GameObject> panel; // what is shown and hidden with the line (the label's backing)
    float holdSeconds = 4;           // fully visible this long
    float fadeSeconds = 1;

    void start() override;
    void update() override;

    static void describe(eng::Describe<LevelInfoLine>& d) {
        d.field("label", &LevelInfoLine::label)
            .field("panel", &LevelInfoLine::panel)
            .field("holdSeconds", &LevelInfoLine::holdSeconds, 0, 3600)
            .field("fadeSeconds", &LevelInfoLine::fadeSeconds, 0, 3600);
    }

  private:
    float shown_ = 0;
    void setAlpha(float a);
};

/*
 * Declares a component with one text reference, registered through describe and filled in when
 * start runs.
 */
#pragma once
// Shows the stored infinite-mode score.
#include "engine/Data.h"
#include "engine/ui/Text.h"

class Pyxa_Stats : public eng::Component {
  public:
    eng::Ref<eng::Text> InfiniteScore;
    void start() override;
    static void describe(eng::Describe<Pyxa_Stats>& d) {
        d.field("InfiniteScore", &Pyxa_Stats::InfiniteScore);
    }
};

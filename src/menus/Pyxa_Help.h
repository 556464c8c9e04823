#pragma once
// A help overlay of one level: hidden in every other scene and as soon as the attempt is won or lost.
#include "engine/Data.h"

#include <string>

class Pyxa_Help : public eng::Component {
  public:
    std::string levelname; // the only scene this overlay shows in

    void onEnable() override;
    void update() override;

    static void describe(eng::Describe<Pyxa_Help>& d) { d.field("levelname", &Pyxa_Help::levelname); }
};

#pragma once
// Scrolls a shared material's main texture sideways: one full width every Speed.x seconds.
#include "engine/Data.h"
#include "engine/render/Material.h"

class Pyxa_TextureMover : public eng::Component {
  public:
    eng::Asset<eng::Material> thimat;
    eng::Vec2 Speed{1, 0}; // only x is used

    void update() override;

    static void describe(eng::Describe<Pyxa_TextureMover>& d) {
        d.field("thimat", &Pyxa_TextureMover::thimat).field("Speed", &Pyxa_TextureMover::Speed);
    }
};

#pragma once
// Draws a string from its object to `pos` after all frame steps (both under one parent).
#include "engine/Data.h"
#include "engine/render/LineRenderer.h"

class Pyxa_RopeScript : public eng::Component {
  public:
    eng::Ref<eng::LineRenderer> thisLinerenderer;
    eng::Ref<eng::GameObject> pos; // the far end

    void onEnable() override;
    void lateUpdate() override;

    static void describe(eng::Describe<Pyxa_RopeScript>& d) { d.field("pos", &Pyxa_RopeScript::pos); }
};

#pragma once
// A portal switch: the first arrow that touches it activates a portal; the switch is then removed.
#include "engine/Data.h"

class Pyxa_TurnOnPortal : public eng::Component {
  public:
    eng::Ref<eng::GameObject> portalobj;

    void onTriggerEnter(eng::Collider2D& other) override;

    static void describe(eng::Describe<Pyxa_TurnOnPortal>& d) {
        d.field("portalobj", &Pyxa_TurnOnPortal::portalobj);
    }
};

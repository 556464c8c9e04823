#pragma once
// Exit portal: the entry portal's counterpart with the roles swapped.
#include "PortalShot.h"
#include "engine/Data.h"

class Pyxa_OutPortal : public portals::Portal {
  public:
    Pyxa_OutPortal() : Portal(Side::Out) {}
    eng::TemplateRef ArrowPrefab;
    eng::Ref<eng::GameObject> NewPos;
    eng::Ref<eng::GameObject> InPortalObj;

    // Both create a new arrow at this portal's exit point; the entry portal calls ShootArrow.
    void ShootArrow();
    void thisshoot();
    void onTriggerEnter(eng::Collider2D& other) override;
    void partnerShot() override { ShootArrow(); }

    static void describe(eng::Describe<Pyxa_OutPortal>& d) {
        d.field("ArrowPrefab", &Pyxa_OutPortal::ArrowPrefab)
            .field("NewPos", &Pyxa_OutPortal::NewPos)
            .field("InPortalObj", &Pyxa_OutPortal::InPortalObj)
            .method("ShootArrow", &Pyxa_OutPortal::ShootArrow)
            .method("thisshoot", &Pyxa_OutPortal::thisshoot);
    }
};

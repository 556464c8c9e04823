#pragma once
// Entry portal: swallows an arriving arrow; a new one leaves the active exit portal, or this one.
#include "PortalShot.h"
#include "engine/Data.h"

class Pyxa_InPortal : public portals::Portal {
  public:
    Pyxa_InPortal() : Portal(Side::In) {}
    eng::TemplateRef Arrowprefab;
    eng::Ref<eng::GameObject> NewPos; // where a new arrow is created
    eng::Ref<eng::GameObject> OutPortalObj;

    // Both create a new arrow at this portal's exit point; the exit portal calls AShootArrow.
    void Thisshoot();
    void AShootArrow();
    void onTriggerEnter(eng::Collider2D& other) override;
    void partnerShot() override { AShootArrow(); }

    static void describe(eng::Describe<Pyxa_InPortal>& d) {
        d.field("Arrowprefab", &Pyxa_InPortal::Arrowprefab)
            .field("NewPos", &Pyxa_InPortal::NewPos)
            .field("OutPortalObj", &Pyxa_InPortal::OutPortalObj)
            .method("Thisshoot", &Pyxa_InPortal::Thisshoot)
            .method("AShootArrow", &Pyxa_InPortal::AShootArrow);
    }
};

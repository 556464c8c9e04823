#include "Pyxa_InPortal.h"

#include "PortalShot.h"
#include "Pyxa_OutPortal.h"
#include "engine/Engine.h"

QUIVER_COMPONENT(Pyxa_InPortal)

using namespace eng;

void Pyxa_InPortal::Thisshoot() { portals::shoot(*this, Arrowprefab, NewPos); }
void Pyxa_InPortal::AShootArrow() { portals::shoot(*this, Arrowprefab, NewPos); }

void Pyxa_InPortal::onTriggerEnter(Collider2D& other) {
    if (!portals::swallow(other)) return;
    // The partner is looked up in the scene by type: one pair per level.
    Pyxa_OutPortal* out =
        OutPortalObj && OutPortalObj->activeSelf() ? findObjectOfType<Pyxa_OutPortal>() : nullptr;
    if (out)
        out->ShootArrow();
    else
        Thisshoot();
}

/*
 * Sends a swallowed arrow out through the entry portal if that one is active and found, otherwise
 * out through this portal.
 */
#include "Pyxa_OutPortal.h"

#include "PortalShot.h"
#include "Pyxa_InPortal.h"
#include "engine/Engine.h"

QUIVER_COMPONENT(Pyxa_OutPortal)

using namespace eng;

void Pyxa_OutPortal::ShootArrow() { portals::shoot(*this, ArrowPrefab, NewPos); }
void Pyxa_OutPortal::thisshoot() { portals::shoot(*this, ArrowPrefab, NewPos); }

void Pyxa_OutPortal::onTriggerEnter(Collider2D& other) {
    if (!portals::swallow(other)) return;
    // An unset or inactive InPortalObj skips the scene search and leaves the pointer null.
    Pyxa_InPortal* in =
        InPortalObj && InPortalObj->activeSelf() ? findObjectOfType<Pyxa_InPortal>() : nullptr;
    if (in)
        in->AShootArrow();
    else
        thisshoot();
}

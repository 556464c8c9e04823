/*
 * Replaces a swallowed arrow with one fired by the partner, or by this portal when no partner is
 * available.
 */
#include "Pyxa_InPortal.h"

#include "engine/Engine.h"

QUIVER_COMPONENT(Pyxa_InPortal)

using namespace eng;

void Pyxa_InPortal::Thisshoot() { portals::shoot(*this, Arrowprefab, NewPos); }
void Pyxa_InPortal::AShootArrow() { portals::shoot(*this, Arrowprefab, NewPos); }

void Pyxa_InPortal::onTriggerEnter(Collider2D& other) {
    if (!portals::swallow(other)) return;
    // OutPortalObj just gates the lookup; partnerOf picks the portal that fires.
    portals::Portal* out = OutPortalObj && OutPortalObj->activeSelf() ? portals::partnerOf(*this) : nullptr;
    if (out)
        out->partnerShot();
    else
        Thisshoot();
}

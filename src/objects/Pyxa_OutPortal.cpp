/*
 * Mirrors the entry portal: the partner fires the replacement arrow, with this portal as the
 * fallback.
 */
#include "Pyxa_OutPortal.h"

#include "engine/Engine.h"

QUIVER_COMPONENT(Pyxa_OutPortal)

using namespace eng;

void Pyxa_OutPortal::ShootArrow() { portals::shoot(*this, ArrowPrefab, NewPos); }
void Pyxa_OutPortal::thisshoot() { portals::shoot(*this, ArrowPrefab, NewPos); }

void Pyxa_OutPortal::onTriggerEnter(Collider2D& other) {
    if (!portals::swallow(other)) return;
    // InPortalObj must be set and active, yet the portal used comes from partnerOf.
    portals::Portal* in = InPortalObj && InPortalObj->activeSelf() ? portals::partnerOf(*this) : nullptr;
    if (in)
        in->partnerShot();
    else
        thisshoot();
}

/*
 * Handles an arrow's passage in two steps: swallow removes the arriving arrow, then shoot creates
 * a new one.
 */
#include "PortalShot.h"

#include "core/NameMarkers.h"
#include "engine/Engine.h"
#include "engine/physics/Collider2D.h"

using namespace eng;

namespace portals {

Portal* partnerOf(const Portal& portal) {
    // Comparing sides also rules out the portal itself.
    for (Portal* p : findObjectsOfType<Portal>())
        if (p->side() != portal.side()) return p;
    return nullptr;
}

void shoot(Component& portal, const TemplateRef& arrow, const Ref<GameObject>& exit) {
    if (!arrow) return;
    // Without an exit point the arrow starts at the portal's own position.
    Vec2 at = exit ? exit->transform().position() : portal.transform().position();
    instantiate(arrow, at, portal.transform().rotation());
}

bool swallow(Collider2D& other) {
    if (!hasMarker(other.gameObject(), "Arrow")) return false;
    destroy(&other.gameObject());
    return true;
}

} // namespace portals

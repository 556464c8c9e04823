/*
 * Ignores anything not marked as an arrow; the switch removes itself even if no portal is linked.
 */
#include "Pyxa_TurnOnPortal.h"

#include "core/NameMarkers.h"
#include "engine/Engine.h"
#include "engine/physics/Collider2D.h"

QUIVER_COMPONENT(Pyxa_TurnOnPortal)

using namespace eng;

void Pyxa_TurnOnPortal::onTriggerEnter(Collider2D& other) {
    if (!hasMarker(other.gameObject(), "Arrow")) return;
    if (portalobj) portalobj->setActive(true);
    destroy(&gameObject());
}

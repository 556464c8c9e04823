/*
 * Refills the shared list from its object's children, dropping earlier entries.
 */
#include "Pyxa_WayPoints.h"

QUIVER_COMPONENT(Pyxa_WayPoints)

void Pyxa_WayPoints::awake() {
    points->clear();
    for (const auto& c : gameObject().children())
        points->emplace_back(c.get());
}

#include "Pyxa_Extraarrows.h"

#include "core/NameMarkers.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/physics/Physics2D.h"

QUIVER_COMPONENT(Pyxa_Extraarrows)

using namespace eng;

void Pyxa_Extraarrows::onTriggerEnter(Collider2D& other) {
    if (!hasMarker(other.gameObject(), "Arrow") || gameObject().pendingDestroy()) return;
    log::info("Hey");
    GameObject* copy =
        ArrowPrefab ? instantiate(ArrowPrefab, transform().position(), transform().rotation()) : nullptr;
    // The new arrow starts inside the one that released it: they must not knock each other off course.
    if (copy)
        for (Collider2D* mine : copy->getComponentsInChildren<Collider2D>(true))
            for (Collider2D* theirs : other.gameObject().getComponents<Collider2D>())
                Physics2D::ignoreCollision(*mine, *theirs);
    destroy(&gameObject());
}

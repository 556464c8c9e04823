#include "Pyxa_Extraarrows.h"

#include "core/NameMarkers.h"
#include "engine/Engine.h"
#include "engine/Log.h"

QUIVER_COMPONENT(Pyxa_Extraarrows)

using namespace eng;

void Pyxa_Extraarrows::onTriggerEnter(Collider2D& other) {
    if (!hasMarker(other.gameObject(), "Arrow") || gameObject().pendingDestroy()) return;
    log::info("Hey");
    if (ArrowPrefab) instantiate(ArrowPrefab, transform().position(), transform().rotation());
    destroy(&gameObject());
}

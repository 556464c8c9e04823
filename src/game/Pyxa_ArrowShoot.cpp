/*
 * Turns an arrow that enters the trigger into a fresh one at this object's own position and
 * rotation, takes one arrow off the count of the manager found on enable, and then destroys its
 * own object.
 */
#include "Pyxa_ArrowShoot.h"

#include "Pyxa_GameManager.h"
#include "Pyxa_SoundControl.h"
#include "core/NameMarkers.h"
#include "engine/Engine.h"

QUIVER_COMPONENT(Pyxa_ArrowShoot)

using namespace eng;

void Pyxa_ArrowShoot::onEnable() { gameManager = findObjectOfType<Pyxa_GameManager>(); }

void Pyxa_ArrowShoot::onTriggerEnter(Collider2D& other) {
    if (gameObject().pendingDestroy()) return; // one shot: it has already fired this frame
    Pyxa_SoundControl::play(&Pyxa_SoundControl::ShootSound);
    if (!hasMarker(other.gameObject(), "Arrow")) return;
    destroy(&other.gameObject());
    if (gameManager) gameManager->KnifeOfLevel -= 1;
    if (Arrowprefab) instantiate(Arrowprefab, transform().position(), transform().rotation());
    destroy(&gameObject());
}

/*
 * Handles an arrow that reacts to two name markers, "Wall" and "Crate". Either one stops it and
 * schedules its removal, and the first stop takes one from the manager's KnifeOfLevel.
 */
#include "Pyxa_Arrow2.h"

#include "Pyxa_GameManager.h"
#include "core/NameMarkers.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/physics/BoxCollider2D.h"

QUIVER_COMPONENT(Pyxa_Arrow2)

using namespace eng;

void Pyxa_Arrow2::onEnable() {
    isHit = 0;
    gameManager = findObjectOfType<Pyxa_GameManager>();
}

void Pyxa_Arrow2::start() { thisRigidbody = getComponent<Rigidbody2D>(); }

void Pyxa_Arrow2::onCollisionEnter(const Collision2D& c) {
    if (!c.collider) return;
    const GameObject& named = c.collider->gameObject();
    // isHit makes the cost a single one: later contacts, or a name with both markers, do not
    // subtract again.
    auto firstStop = [this] {
        if (isHit > 0) return;
        if (gameManager) gameManager->KnifeOfLevel -= 1;
        ++isHit;
    };
    if (hasMarker(named, "Wall")) {
        firstStop();
        log::info("WallHit");
        if (Rigidbody2D* rb = thisRigidbody.get()) {
            rb->setBodyType(RigidbodyType2D::Kinematic);
            rb->setSimulated(false);
            rb->setBodyType(RigidbodyType2D::Static);
        }
        destroy(&gameObject(), 2.0f);
    }
    if (hasMarker(named, "Crate")) {
        firstStop();
        if (Rigidbody2D* rb = thisRigidbody.get()) rb->setSimulated(false);
        if (auto* box = getComponent<BoxCollider2D>()) box->setEnabled(false);
        // Simulation and collider are off by now, so the arrow simply follows the crate as its
        // child.
        gameObject().setParent(c.gameObject);
        setEnabled(false);
        destroy(&gameObject(), 2.0f);
    }
}

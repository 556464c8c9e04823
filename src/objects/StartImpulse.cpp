/*
 * Applies one push on start, and does nothing on an object without a body.
 */
#include "StartImpulse.h"

#include "engine/physics/Rigidbody2D.h"

QUIVER_COMPONENT(StartImpulse)

void StartImpulse::start() {
    if (auto* rb = getComponent<eng::Rigidbody2D>()) rb->addImpulse(transform().right() * impulse);
}

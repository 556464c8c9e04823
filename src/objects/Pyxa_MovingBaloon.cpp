/*
 * Adds a force to the balloon's body at start and on key A; without a Rigidbody2D nothing happens.
 */
#include "Pyxa_MovingBaloon.h"

#include "engine/io/Input.h"
#include "engine/physics/Rigidbody2D.h"

QUIVER_COMPONENT(Pyxa_MovingBaloon)

using namespace eng;

void Pyxa_MovingBaloon::push() {
    // A moveDirection of (0, 2) becomes a force of (0, 100).
    if (auto* rb = getComponent<Rigidbody2D>()) rb->addForce(moveDirection * 50.0f);
}

void Pyxa_MovingBaloon::start() { push(); }

void Pyxa_MovingBaloon::update() {
    if (Input::keyDown("A")) push();
}

/*
 * Records the local start position once, then recomputes the place from it at each update, so
 * start() must run first. The z result is not used for placement.
 */
#include "Pyxa_TrignometricMovement.h"

#include "Periodic.h"

QUIVER_COMPONENT(Pyxa_TrignometricMovement)

void Pyxa_TrignometricMovement::start() {
    eng::Vec2 p = transform().localPosition();
    startPosition = {p.x, p.y, 0};
}

void Pyxa_TrignometricMovement::update() {
    Moveposition = periodic::wave(startPosition, Distance, MovementFrequency, periodic::sine,
                                  circular ? periodic::cosine : periodic::sine, periodic::sine);
    periodic::place(gameObject(), {Moveposition.x, Moveposition.y});
}

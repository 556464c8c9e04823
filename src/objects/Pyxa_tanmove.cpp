/*
 * Places the object on tangents of time about the local position recorded by start(); the z axis
 * uses a sine and is not applied.
 */
#include "Pyxa_tanmove.h"

#include "Periodic.h"

QUIVER_COMPONENT(Pyxa_tanmove)

void Pyxa_tanmove::start() {
    eng::Vec2 p = transform().localPosition();
    startPosition = {p.x, p.y, 0};
}

void Pyxa_tanmove::update() {
    Moveposition = periodic::wave(startPosition, Distance, MovementFrequency, periodic::tangent,
                                  periodic::tangent, periodic::sine);
    periodic::place(gameObject(), {Moveposition.x, Moveposition.y});
}

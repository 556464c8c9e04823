#include "Pyxa_tanmove.h"

#include "Periodic.h"

#include <cmath>

QUIVER_COMPONENT(Pyxa_tanmove)

void Pyxa_tanmove::start() {
    eng::Vec2 p = transform().localPosition();
    startPosition = {p.x, p.y, 0};
}

void Pyxa_tanmove::update() {
    float t = periodic::clock();
    Moveposition.x = startPosition.x + Distance.x * std::tan(t * MovementFrequency.x);
    Moveposition.y = startPosition.y + Distance.y * std::tan(t * MovementFrequency.y);
    Moveposition.z = startPosition.z + Distance.z * std::sin(t * MovementFrequency.z);
    periodic::place(gameObject(), {Moveposition.x, Moveposition.y});
}

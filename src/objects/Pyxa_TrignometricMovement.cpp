#include "Pyxa_TrignometricMovement.h"

#include "Periodic.h"

#include <cmath>

QUIVER_COMPONENT(Pyxa_TrignometricMovement)

void Pyxa_TrignometricMovement::start() {
    eng::Vec2 p = transform().localPosition();
    startPosition = {p.x, p.y, 0};
}

void Pyxa_TrignometricMovement::update() {
    float t = periodic::clock();
    Moveposition.x = startPosition.x + Distance.x * std::sin(t * MovementFrequency.x);
    float fy = t * MovementFrequency.y;
    Moveposition.y = startPosition.y + Distance.y * (circular ? std::cos(fy) : std::sin(fy));
    Moveposition.z = startPosition.z + Distance.z * std::sin(t * MovementFrequency.z);
    periodic::place(gameObject(), {Moveposition.x, Moveposition.y});
}

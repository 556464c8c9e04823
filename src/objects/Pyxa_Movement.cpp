/*
 * Computes a fresh offset from the shared clock at each update instead of adding steps, so no
 * drift builds up. The z value is computed too, but only x and y place the object.
 */
#include "Pyxa_Movement.h"

#include "Periodic.h"

#include <cmath>

QUIVER_COMPONENT(Pyxa_Movement)

namespace {
// A template, because the three axis enums are distinct types; they share the values 0 to 3, so
// one switch on the integer serves them all.
template <class Sel>
void axis(Sel s, float amplitude, float freq, float t, float& out) {
    switch (static_cast<int>(s)) {
    case 0:
        out = amplitude * std::sin(t * freq);
        break;
    case 1:
        out = amplitude * std::cos(t * freq);
        break;
    case 2:
        out = amplitude * std::tan(t * freq);
        break;
    default:
        break; // simple: keeps its value
    }
}
} // namespace

void Pyxa_Movement::update() {
    float t = periodic::clock();
    axis(xtrans, XMove, XFreq, t, Moveposition.x);
    axis(ytrans, YMove, YFreq, t, Moveposition.y);
    axis(ztrans, ZMove, ZFreq, t, Moveposition.z);
    periodic::place(gameObject(), {Moveposition.x, Moveposition.y});
}

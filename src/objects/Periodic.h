#pragma once
// What the periodic movers share: the clock they run on and the wake of what their object touches.
#include "Vec3.h"
#include "engine/GameObject.h"

#include <cmath>

namespace periodic {
// Seconds since the level was loaded (restarting a level restarts every periodic object).
float clock();
// Writes a new local position and wakes the bodies resting on the object.
void place(eng::GameObject& o, eng::Vec2 local);
using Wave = float (*)(float);
inline float sine(float x) { return std::sin(x); }
inline float cosine(float x) { return std::cos(x); }
inline float tangent(float x) { return std::tan(x); }
// Per axis: base + amplitude * f(t * frequency), with the level clock as t.
Vec3 wave(const Vec3& base, const Vec3& amplitude, const Vec3& frequency, Wave fx, Wave fy, Wave fz);
} // namespace periodic

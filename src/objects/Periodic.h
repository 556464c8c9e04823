#pragma once
// What the periodic movers share: the clock they run on and the wake of what their object touches.
#include "engine/GameObject.h"

namespace periodic {
// Seconds since the level was loaded (restarting a level restarts every periodic object).
float clock();
// Writes a new local position and wakes the bodies resting on the object.
void place(eng::GameObject& o, eng::Vec2 local);
} // namespace periodic

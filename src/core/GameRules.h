#pragma once
// Rules that the gameplay and the level objects both apply to what they touch.
#include "NameMarkers.h"
#include "engine/GameObject.h"

// Switches off every hinge joint on an object (the struck part falls off its ragdoll).
void breakJoints(eng::GameObject& o);

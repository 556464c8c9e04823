#pragma once
// What bombs and TNT share: the explosion step and the blast's effect on what it reaches.
#include "engine/Data.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/PointEffector2D.h"

class Pyxa_GameManager;

namespace explosives {
// Switches the blast on: solid collider off, blast areas and force area on, effect, sound, removal in 0.05 s.
void explosionStep(eng::Component& self, eng::Collider2D* solid, eng::CircleCollider2D* blast,
                   eng::CircleCollider2D* detect, eng::PointEffector2D* effector,
                   const eng::TemplateRef& effect);
// Switches off every hinge joint on an object (the struck part falls off its ragdoll).
void breakJoints(eng::GameObject& o);
// The three ammunition counts to 0.
void ammoWipe(Pyxa_GameManager& gm);
} // namespace explosives

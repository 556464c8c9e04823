#pragma once
// What bombs and TNT share: the explosion step.
#include "engine/Data.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/PointEffector2D.h"

namespace explosives {
// Switches the blast on: solid collider off, blast areas and force area on, effect, sound, removal in
// 0.05 s. `blasting` is false before the first run (the blast then gets its own awake dynamic body).
void explosionStep(eng::Component& self, eng::Collider2D* solid, eng::CircleCollider2D* blast,
                   eng::CircleCollider2D* detect, eng::PointEffector2D* effector,
                   const eng::TemplateRef& effect, bool& blasting);
} // namespace explosives

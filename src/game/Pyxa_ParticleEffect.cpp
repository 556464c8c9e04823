/*
 * Schedules the destruction of its own object one second after enabling.
 */
#include "Pyxa_ParticleEffect.h"

#include "engine/Engine.h"

QUIVER_COMPONENT(Pyxa_ParticleEffect)

void Pyxa_ParticleEffect::onEnable() { eng::destroy(&gameObject(), 1.0f); }

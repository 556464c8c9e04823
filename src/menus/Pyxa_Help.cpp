/*
 * Deactivates its own object on enable in any scene but levelname, and otherwise checks the level
 * outcome every frame.
 */
#include "Pyxa_Help.h"

#include "core/LevelOutcome.h"
#include "engine/Engine.h"

QUIVER_COMPONENT(Pyxa_Help)

void Pyxa_Help::onEnable() {
    if (eng::Engine::get().activeScene().name() != levelname) gameObject().setActive(false);
}

void Pyxa_Help::update() {
    core::LevelOutcome o = core::levelOutcome();
    if (o.GameOver || o.gamewin) gameObject().setActive(false);
}

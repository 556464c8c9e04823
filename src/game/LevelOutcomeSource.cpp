// Publishes the game manager's outcome flags to the rest of the game.
#include "Pyxa_GameManager.h"
#include "core/LevelOutcome.h"
#include "engine/Engine.h"

namespace {
const bool registered = [] {
    core::setLevelOutcomeSource([] {
        core::LevelOutcome o;
        eng::Engine* e = eng::Engine::current();
        if (!e) return o;
        if (auto* gm = e->findObjectOfType<Pyxa_GameManager>()) {
            o.inLevel = true;
            o.GameOver = gm->GameOver;
            o.gamewin = gm->gamewin;
        }
        return o;
    });
    return true;
}();
} // namespace

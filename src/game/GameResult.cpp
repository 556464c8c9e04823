// The "game" part of a headless run's RESULT line: the level's counts and outcome.
#include "Pyxa_GameManager.h"
#include "Pyxa_InGameUI.h"
#include "engine/Engine.h"

#include <nlohmann/json.hpp>

namespace {
// The initializer runs for its side effect, registering the provider under the key "game".
const bool registered = [] {
    eng::Engine::registerResultProvider("game", [](eng::Engine& e, nlohmann::json& out) {
        auto* gm = e.findObjectOfType<Pyxa_GameManager>();
        // Without a game manager there are no counts to report, so out is left untouched.
        if (!gm) return false;
        auto* hud = e.findObjectOfType<Pyxa_InGameUI>();
        // A panel counts as shown only if the HUD exists, its reference is set and the panel is
        // active in the hierarchy.
        out = {{"KnifeOfLevel", gm->KnifeOfLevel},
               {"BaloonOfLevel", gm->BaloonOfLevel},
               {"BombOfLevel", gm->BombOfLevel},
               {"BadPeopleInScene", gm->BadPeopleInScene},
               {"GameOver", gm->GameOver},
               {"gamewin", gm->gamewin},
               {"wonPanel", hud && hud->GameWonUi && hud->GameWonUi->activeInHierarchy()},
               {"lostPanel", hud && hud->GameOverUi && hud->GameOverUi->activeInHierarchy()}};
        return true;
    });
    return true;
}();
} // namespace

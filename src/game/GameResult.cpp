// The "game" part of a headless run's RESULT line: the level's counts and outcome.
#include "Pyxa_GameManager.h"
#include "Pyxa_InGameUI.h"
#include "Pyxa_LevelStars.h"
#include "engine/Engine.h"

#include <nlohmann/json.hpp>

namespace {
const bool registered = [] {
    eng::Engine::registerResultProvider("game", [](eng::Engine& e, nlohmann::json& out) {
        auto* gm = e.findObjectOfType<Pyxa_GameManager>();
        if (!gm) return false;
        auto* hud = e.findObjectOfType<Pyxa_InGameUI>();
        auto* stars = e.findObjectOfType<Pyxa_LevelStars>(); // on the won panel: found once it shows
        out = {{"KnifeOfLevel", gm->KnifeOfLevel},
               {"BaloonOfLevel", gm->BaloonOfLevel},
               {"BombOfLevel", gm->BombOfLevel},
               {"BadPeopleInScene", gm->BadPeopleInScene},
               {"GameOver", gm->GameOver},
               {"gamewin", gm->gamewin},
               {"shotsFired", gm->shotsFired},
               {"par", gm->parOfLevel},
               {"stars", stars ? stars->shownStars : 0},
               {"wonPanel", hud && hud->GameWonUi && hud->GameWonUi->activeInHierarchy()},
               {"lostPanel", hud && hud->GameOverUi && hud->GameOverUi->activeInHierarchy()}};
        return true;
    });
    return true;
}();
} // namespace

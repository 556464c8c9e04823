/*
 * On enable, turns the arrows left in the manager into stars, shows them on this object and
 * records them under the scene's name.
 */
#include "Pyxa_LevelStars.h"

#include "Pyxa_GameManager.h"
#include "core/LevelStars.h"
#include "engine/Engine.h"

QUIVER_COMPONENT(Pyxa_LevelStars)

void Pyxa_LevelStars::onEnable() {
    auto* gm = eng::findObjectOfType<Pyxa_GameManager>();
    if (!gm) return;
    shownStars = core::starsForArrowsLeft(gm->KnifeOfLevel);
    core::showStars(&gameObject(), shownStars);
    core::recordStars(eng::Engine::get().activeScene().name(), shownStars);
}

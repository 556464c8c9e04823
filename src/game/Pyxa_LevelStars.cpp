/*
 * Each time its object is enabled, turns the manager's shots and par into stars, shows and records
 * them, then picks the par picture.
 */
#include "Pyxa_LevelStars.h"

#include "Pyxa_GameManager.h"
#include "core/LevelStars.h"
#include "engine/Engine.h"

#include <algorithm>

QUIVER_COMPONENT(Pyxa_LevelStars)

void Pyxa_LevelStars::onEnable() {
    auto* gm = eng::findObjectOfType<Pyxa_GameManager>();
    if (!gm) return;
    shownStars = gm->GameOver ? 1 : core::starsForShots(gm->shotsFired, gm->parOfLevel);
    core::showStars(&gameObject(), shownStars);
    core::recordStars(eng::Engine::get().activeScene().name(), shownStars);
    // The empty check also protects the clamp, whose upper bound would otherwise be -1, below its
    // lower one.
    if (eng::Image* badge = parBadge.get(); badge && !parPictures.empty()) {
        size_t at = static_cast<size_t>(std::clamp(gm->parOfLevel, 0, static_cast<int>(parPictures.size()) - 1));
        badge->setSprite(parPictures[at]);
    }
}

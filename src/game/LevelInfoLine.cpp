/*
 * Shows the level's info text, holds it, then fades it out. start() picks the text, update() turns
 * elapsed game time into an alpha, and setAlpha() applies it to label and panel until the object
 * deactivates itself.
 */
#include "LevelInfoLine.h"

#include "Pyxa_GameManager.h"
#include "engine/Engine.h"
#include "engine/ui/Image.h"

QUIVER_COMPONENT(LevelInfoLine)

using namespace eng;

void LevelInfoLine::start() {
    std::string info;
    auto* gm = findObjectOfType<Pyxa_GameManager>();
    int level = Engine::get().activeScene().buildIndex();
    // Build index 1 reads Levels[0]; an index outside the table leaves the text empty.
    if (gm && gm->levelData && level >= 1 && level <= static_cast<int>(gm->levelData->Levels.size()))
        info = gm->levelData->Levels[static_cast<size_t>(level - 1)].Info;
    if (label) label->setText(info);
    // Nothing to say (the infinite mode, a scene opened from a file): no empty panel either.
    if (info.empty()) gameObject().setActive(false);
    setAlpha(1);
}

void LevelInfoLine::update() {
    auto* gm = findObjectOfType<Pyxa_GameManager>();
    shown_ += Engine::get().time.deltaTime;
    // Holding 4 s and fading 1 s gives alpha 0.75 at 4.25 s. A zero fade hides at once without
    // dividing.
    float a = shown_ <= holdSeconds ? 1.f
              : fadeSeconds <= 0    ? 0.f
                                    : 1.f - (shown_ - holdSeconds) / fadeSeconds;
    if (a <= 0 || (gm && (gm->GameOver || gm->gamewin))) {
        gameObject().setActive(false);
        return;
    }
    setAlpha(a);
}

void LevelInfoLine::setAlpha(float a) {
    if (label) {
        Color c = label->color;
        c.a = a;
        label->setColor(c);
    }
    if (panel)
        if (auto* img = panel->getComponent<Image>()) {
            Color c = img->color;
            // The backing stays slightly see-through even at full alpha.
            c.a = a * 0.85f;
            img->setColor(c);
        }
}

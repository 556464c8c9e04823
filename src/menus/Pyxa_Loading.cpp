/*
 * Shows a bar for kDelay and then loads the scene stored under "LevelLoad"; the bar follows
 * elapsed time, not actual loading progress.
 */
#include "Pyxa_Loading.h"

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/io/PrefsStore.h"

QUIVER_COMPONENT(Pyxa_Loading)

void Pyxa_Loading::onEnable() {
    eng::log::info(eng::PrefsStore::global().getString("LevelLoad"));
    // Reset on each enable, so a panel shown again starts with an empty bar.
    shownFor_ = 0;
    // The name is read when the delay ends, not now.
    invoke("LoadScene", kDelay, [] { eng::Engine::get().loadScene(eng::PrefsStore::global().getString("LevelLoad")); });
}

void Pyxa_Loading::update() {
    shownFor_ += eng::Time::deltaTime();
    if (progressBar) progressBar->setFillAmount(shownFor_ / kDelay);
}

/*
 * Schedules one scene load in start(), while update() only moves the bar.
 */
#include "StartLoading.h"

#include "engine/Engine.h"
#include "engine/Time.h"

QUIVER_COMPONENT(StartLoading)

void StartLoading::start() {
    invoke("Open", delay, [this] { eng::Engine::get().loadScene(sceneName); });
}

void StartLoading::update() {
    elapsed_ += eng::Time::deltaTime();
    // A delay of zero shows a full bar instead of dividing by it.
    if (progressBar) progressBar->setFillAmount(delay > 0 ? elapsed_ / delay : 1.0f);
}

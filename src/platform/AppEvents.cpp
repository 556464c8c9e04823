/*
 * Keeps an initialised flag and an activation counter for the process; Init must come before
 * ActivateApp for an activation to count.
 */
#include "AppEvents.h"

#include "engine/Log.h"

namespace appevents {

namespace {
bool g_initialized = false;
int g_activations = 0;
} // namespace

bool IsInitialized() { return g_initialized; }

void Init(std::function<void()> onInitialized) {
    if (!g_initialized) {
        g_initialized = true;
        eng::log::info("[app events] initialised");
    }
    // Runs on a repeated Init too, so each caller gets its callback.
    if (onInitialized) onInitialized();
}

void ActivateApp() {
    if (!g_initialized) {
        eng::log::warn("[app events] activation ignored: not initialised");
        return;
    }
    ++g_activations;
    eng::log::info("[app events] app activated");
}

int activations() { return g_activations; }

void reset() {
    g_initialized = false;
    g_activations = 0;
}

} // namespace appevents

/*
 * Tracks, per engine, whether the SDK was initialised and how many activations followed.
 */
#include "AppEvents.h"

#include "engine/Log.h"
#include "engine/PerEngine.h"

namespace appevents {

namespace {
struct State { // the engine's
    bool initialized = false;
    int activations = 0;
};
State& st() {
    static eng::PerEngine<State> s;
    return *s;
}
} // namespace

bool IsInitialized() { return st().initialized; }

void Init(std::function<void()> onInitialized) {
    if (!st().initialized) {
        st().initialized = true;
        eng::log::info("[app events] initialised");
    }
    // Runs before Init() returns, and on repeated calls as well, so a caller can rely on its
    // callback without asking IsInitialized() first.
    if (onInitialized) onInitialized();
}

void ActivateApp() {
    if (!st().initialized) {
        eng::log::warn("[app events] activation ignored: not initialised");
        return;
    }
    // Only activations after Init() are counted; earlier ones leave the count unchanged.
    ++st().activations;
    eng::log::info("[app events] app activated");
}

int activations() { return st().activations; }

void reset() {
    st().initialized = false;
    st().activations = 0;
}

} // namespace appevents

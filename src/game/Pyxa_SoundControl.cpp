/*
 * Looks the controller up on each call; a missing controller or source just means silence.
 */
#include "Pyxa_SoundControl.h"

#include "engine/Engine.h"

QUIVER_COMPONENT(Pyxa_SoundControl)

void Pyxa_SoundControl::play(eng::Ref<eng::AudioSource> Pyxa_SoundControl::*source) {
    if (auto* sc = eng::findObjectOfType<Pyxa_SoundControl>())
        if (eng::AudioSource* a = (sc->*source).get()) a->play();
}

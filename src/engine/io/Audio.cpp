#include "Audio.h"

#include "../Log.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <string_view>

namespace eng {

namespace {
bool g_open = false;
bool g_tried = false;

const bool registered = [] {
    Engine::registerSubsystemFactory(30, [](Engine& e) { return std::make_unique<Audio>(e); });
    return true;
}();
} // namespace

bool Audio::openMixer(bool dummyDriver) {
    if (g_tried) return g_open;
    // Set before the attempt, so a failure is not retried; later calls return the first outcome
    // and ignore their dummyDriver argument.
    g_tried = true;
    // The dummy device decodes clips at the mixer's format without making a sound.
    if (dummyDriver) SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log::warn(std::string("Audio: no audio device: ") + SDL_GetError());
        return false;
    }
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        log::warn(std::string("Audio: cannot open the mixer: ") + Mix_GetError());
        return false;
    }
    Mix_AllocateChannels(32);
    g_open = true;
    return true;
}

bool Audio::mixerOpen() { return g_open; }

bool Audio::diskDriverAsked() {
    const char* d = SDL_getenv("SDL_AUDIODRIVER");
    return d && std::string_view(d) == "disk";
}

// A headless run stays silent unless SDL's disk driver was asked for: that one writes what would be
// heard to a file (SDL_DISKAUDIOFILE).
Audio::Audio(Engine& e) {
    bool quiet = e.options().headless && !diskDriverAsked();
    audible_ = openMixer(quiet) && !quiet;
}

bool Audio::isAudible() {
    Engine* e = Engine::current();
    Audio* a = e ? e->subsystem<Audio>() : nullptr;
    return a && a->audible();
}

} // namespace eng

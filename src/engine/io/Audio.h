#pragma once
// The audio subsystem: opens SDL_mixer once; headless runs stay silent and only keep time, unless
// they write their sound to a file through SDL's disk driver.
#include "../Engine.h"

namespace eng {

class Audio : public Subsystem {
  public:
    explicit Audio(Engine& e);
    // True when sounds go to a device (a window run with a working mixer).
    bool audible() const { return audible_; }
    // The running engine's audio is audible.
    static bool isAudible();
    // True once SDL_mixer has an open device (the dummy device under headless runs).
    static bool mixerOpen();
    // Opens the mixer (once per process); false when no device can be opened.
    static bool openMixer(bool dummyDriver);
    // SDL_AUDIODRIVER names SDL's disk driver: even a headless run is then audible, into a file.
    static bool diskDriverAsked();

  private:
    bool audible_ = false;
};

} // namespace eng

#pragma once
// The padlock of a level button: open once the level before it has been completed (its key holds 1).
// A press on a locked button shakes it and flashes its padlock.
#include "engine/Data.h"
#include "engine/Math.h"

class Pyxa_LevelUnlock : public eng::Component {
  public:
    eng::Ref<eng::GameObject> PreviousLevel; // named after the previous level's scene; none: always open
    eng::Ref<eng::GameObject> lockImage;

    void start() override;
    // The lock as evaluated at the first frame.
    bool isOpen() const { return open_; }
    // A press while locked: the button shakes and the padlock swells and flushes red.
    void Refused();
    int refusals() const { return refusals_; }

    static void describe(eng::Describe<Pyxa_LevelUnlock>& d) {
        d.field("PreviousLevel", &Pyxa_LevelUnlock::PreviousLevel).field("lockImage", &Pyxa_LevelUnlock::lockImage);
    }

  private:
    bool open_ = false;
    bool listening_ = false;
    int refusals_ = 0;
    bool flushed_ = false;
    eng::Color restColor_{};
};

#pragma once
// The padlock of a level button: open once the level before it has been completed (its key holds 1).
#include "engine/Data.h"

class Pyxa_LevelUnlock : public eng::Component {
  public:
    eng::Ref<eng::GameObject> PreviousLevel; // named after the previous level's scene; none: always open
    eng::Ref<eng::GameObject> lockImage;

    void start() override;
    // The lock as evaluated at the first frame.
    bool isOpen() const { return open_; }

    static void describe(eng::Describe<Pyxa_LevelUnlock>& d) {
        d.field("PreviousLevel", &Pyxa_LevelUnlock::PreviousLevel).field("lockImage", &Pyxa_LevelUnlock::lockImage);
    }

  private:
    bool open_ = false;
};

#include "Pyxa_LevelUnlock.h"

#include "engine/io/PrefsStore.h"
#include "engine/ui/Button.h"

QUIVER_COMPONENT(Pyxa_LevelUnlock)

void Pyxa_LevelUnlock::start() {
    // No previous level (the first button) is open; one whose object has gone stays locked.
    if (!PreviousLevel)
        open_ = !PreviousLevel.expired();
    else
        open_ = eng::PrefsStore::global().getInt(PreviousLevel->name, 0) == 1;
    if (auto* b = getComponent<eng::Button>()) b->setInteractable(open_);
    if (lockImage) lockImage->setActive(!open_);
}

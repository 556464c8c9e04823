#include "Pyxa_LevelUnlock.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/io/PrefsStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Tween.h"

QUIVER_COMPONENT(Pyxa_LevelUnlock)

void Pyxa_LevelUnlock::start() {
    // No previous level (the first button) is open; one whose object has gone stays locked.
    if (!PreviousLevel)
        open_ = !PreviousLevel.expired();
    else
        open_ = eng::PrefsStore::global().getInt(PreviousLevel->name, 0) == 1;
    if (auto* b = getComponent<eng::Button>()) {
        b->setInteractable(open_);
        if (!open_ && !listening_) {
            listening_ = true;
            b->addRefusedListener([this] { Refused(); });
        }
    }
    if (lockImage) lockImage->setActive(!open_);
}

// A press on a locked level: the button shakes and its padlock swells and flushes red for a moment.
void Pyxa_LevelUnlock::Refused() {
    ++refusals_;
    eng::log::info("Locked: " + gameObject().name);
    eng::GameObject& self = gameObject();
    eng::Tween::moveFrom(&self, {14, 0}, 0.45f, eng::Ease::ElasticOut);
    eng::GameObject* lock = lockImage.get();
    if (!lock) return;
    eng::Tween::cancel(lock);
    lock->transform().setLocalScale({1.45f, 1.45f});
    eng::Tween::scaleTo(lock, {1, 1}, 0.45f, eng::Ease::BackOut);
    if (auto* img = lock->getComponent<eng::Image>()) {
        eng::Color rest = img->color;
        if (!flushed_) restColor_ = rest, flushed_ = true;
        eng::Ref<eng::Image> ref(img);
        eng::Color from{0.9f, 0.25f, 0.2f, 1}, to = restColor_;
        eng::Tween::value(0, 1, 0.45f, eng::Ease::QuadOut, [ref, from, to](float t) {
            if (ref) ref->color = eng::Color{from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t,
                                             from.b + (to.b - from.b) * t, from.a + (to.a - from.a) * t};
        }).link(lock);
    }
}

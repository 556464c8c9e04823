/*
 * Sets the banner when a screen opens and carries the "came from a level" flag from a level's
 * start to the next menu's.
 */
#include "ScreenServices.h"

#include "BaseZandro.h"
#include "engine/GameObject.h"
#include "engine/ui/Tween.h"

#include <utility>

QUIVER_COMPONENT(ScreenServices)

void ScreenServices::start() {
    BaseZandro* bz = BaseZandro::Instance;
    if (bz) {
        if (showBanner)
            bz->ShowBanner();
        else
            bz->HideBanner();
    }
    if (isLevel) {
        *fromLevel_ = true;
        return;
    }
    // Reading the prompt's state advances its countdown: once per return from a level.
    const bool back = std::exchange(*fromLevel_, false);
    // The order matters: isShowRatePopup comes last, so a screen without a popup does not use up a
    // countdown step.
    if (back && ratePopup && bz && bz->isShowRatePopup()) OpenRatePopup();
}

void ScreenServices::OpenRatePopup() {
    if (!ratePopup) return;
    ratePopup->gameObject().setActive(true); // the popup puts its frame at 0.3
    // The popup may be destroyed while the frame grows, so the completion handler tests this
    // reference before using it.
    eng::Ref<RateController> popup = ratePopup;
    if (eng::GameObject* frame = popup->_myBorder.get())
        eng::Tween::scaleTo(frame, {1, 1}, popupShowTime, eng::Ease::BackOut).onComplete([popup] {
            if (popup) popup->OnCompleteShow();
        });
    else
        popup->OnCompleteShow();
}

#include "RateController.h"

#include "BaseZandro.h"
#include "core/ModalPopups.h"
#include "engine/GameObject.h"
#include "engine/io/Input.h"
#include "engine/ui/Image.h"
#include "engine/io/PrefsStore.h"

QUIVER_COMPONENT(RateController)
QUIVER_COMPONENT(ReviewPanel)

namespace {
const eng::Color kLitStar{1.0f, 235.0f / 255.0f, 4.0f / 255.0f, 1.0f};

void answer(bool isRate, bool isContinueShowPopup) {
    if (BaseZandro* bz = BaseZandro::Instance) bz->PopupRateOptions(isRate, isContinueShowPopup);
}
} // namespace

// The prompt and its review panel cover the menu: while one shows, the screens under it leave Escape alone.
void RateController::awake() { core::ModalPopups::add(this); }
void ReviewPanel::awake() { core::ModalPopups::add(this); }

void RateController::onEnable() {
    if (_myBorder) _myBorder->transform().setLocalScale({0.3f, 0.3f});
}

void RateController::update() {
    // Escape is read but, unlike the other popups, does not close the rate prompt; nor does it reach
    // the screen under the prompt.
    // The review panel over it still closes on Escape.
    if (eng::Input::keyDown("Escape") && !(reviewPanel && reviewPanel->activeInHierarchy()))
        eng::Input::consumeKey("Escape");
}

void RateController::OnCompleteShow() {
    if (_myBorder) _myBorder->transform().setLocalScale({1, 1});
}

void RateController::BtnClick(int id) {
    switch (id) {
    case 0: answer(false, true); break;
    case 1: answer(true, false); break;
    case 2: answer(false, false); break;
    default: break;
    }
}

void RateController::Rate(int touched) {
    // touched counts from 0: 3 is the fourth star and lights stars 0 to 3. The size test keeps a
    // larger number inside the list.
    for (int i = 0; i <= touched && i < static_cast<int>(stars.size()); ++i) {
        if (!stars[i]) continue;
        eng::Image* picture = stars[i]->targetGraphic ? stars[i]->targetGraphic.get()
                                                      : stars[i]->getComponent<eng::Image>();
        if (!picture) continue;
        if (activeStarSprite)
            picture->setSprite(activeStarSprite);
        else
            picture->setColor(kLitStar);
    }
    // touched 2 means three stars: the facade gets the same flags as for option 2, and the review
    // panel opens.
    if (touched < 3) {
        answer(false, false);
        if (reviewPanel) reviewPanel->setActive(true);
    } else {
        answer(true, false);
        eng::PrefsStore::global().setString(kRatedKey, "Rated");
    }
}

void RateController::DeActivePanel() { gameObject().setActive(false); }

void ReviewPanel::update() {
    if (eng::Input::keyDown("Escape")) {
        eng::Input::consumeKey("Escape");
        Close();
    }
}

void ReviewPanel::Close() { gameObject().setActive(false); }

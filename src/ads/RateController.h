#pragma once
// The rate popup: star buttons and three options (later, rate now, never). Four stars or more open
// the store page; fewer open the review panel. What the answers mean for later prompts is the
// facade's (BaseZandro::PopupRateOptions).
#include "engine/Data.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Button.h"

#include <vector>

class RateController : public eng::Component {
  public:
    static constexpr const char* kRatedKey = "Rated";

    eng::Ref<eng::GameObject> _myBorder;   // the frame scaled while the popup shows
    eng::Ref<eng::GameObject> reviewPanel; // shown after one to three stars
    std::vector<eng::Ref<eng::Button>> stars;
    eng::SpriteRef activeStarSprite;   // a lit star; without it lit stars are tinted yellow
    eng::SpriteRef inactiveStarSprite; // not used by the code

    void awake() override;
    void onEnable() override;
    void update() override;

    // 0 = later, 1 = rate now, 2 = never; other ids do nothing. The popup stays open.
    void BtnClick(int id);
    // The touched star, counted from 0.
    void Rate(int stars);
    void OnCompleteShow();
    void EndPopup() {}
    void DeActivePanel();

    static void describe(eng::Describe<RateController>& d) {
        d.field("_myBorder", &RateController::_myBorder)
            .field("reviewPanel", &RateController::reviewPanel)
            .field("stars", &RateController::stars)
            .field("activeStarSprite", &RateController::activeStarSprite)
            .field("inactiveStarSprite", &RateController::inactiveStarSprite)
            .method("BtnClick", &RateController::BtnClick)
            .method("Rate", &RateController::Rate)
            .method("OnCompleteShow", &RateController::OnCompleteShow)
            .method("EndPopup", &RateController::EndPopup)
            .method("DeActivePanel", &RateController::DeActivePanel);
    }
};

// The panel shown after a low rating; its button and the Escape key close it.
class ReviewPanel : public eng::Component {
  public:
    void awake() override;
    void update() override;
    void Close();

    static void describe(eng::Describe<ReviewPanel>& d) { d.method("Close", &ReviewPanel::Close); }
};

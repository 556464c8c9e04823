#pragma once
// What a screen asks of the app services when it opens: the banner shown (menus) or hidden (levels),
// and, on a menu entered from a level, the rate popup when the facade's countdown says it is due.
#include "RateController.h"
#include "engine/Data.h"

class ScreenServices : public eng::Component {
  public:
    bool showBanner = false;          // true: show the banner here; false: hide it
    bool isLevel = false;             // a level: the next menu counts as a return from a level
    eng::Ref<RateController> ratePopup; // opened on a return from a level when the prompt is due
    float popupShowTime = 0.3f;       // the popup's frame grows to full size in this time

    void start() override;
    // Opens the rate popup with its growing frame.
    void OpenRatePopup();

    // A level was played since the last menu opened (reset when a menu reads it).
    static bool returningFromLevel() { return *fromLevel_; }
    static void setReturningFromLevel(bool on) { *fromLevel_ = on; }

    static void describe(eng::Describe<ScreenServices>& d) {
        d.field("showBanner", &ScreenServices::showBanner)
            .field("isLevel", &ScreenServices::isLevel)
            .field("ratePopup", &ScreenServices::ratePopup)
            .field("popupShowTime", &ScreenServices::popupShowTime, 0.0, 10.0)
            .method("OpenRatePopup", &ScreenServices::OpenRatePopup);
    }

  private:
    inline static eng::PerEngine<bool> fromLevel_; // the engine's
};

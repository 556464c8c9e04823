#pragma once
// The Audience Network client: interstitials and rewarded videos, each failed load retried once by
// the client itself before the failure goes to the controller.
#include "AdsBase.h"
#include "platform/AudienceNetwork.h"

#include <memory>

class AdsFANClient : public AdsBase {
  public:
    std::unique_ptr<audience::InterstitialAd> interstitialAd;
    std::unique_ptr<audience::RewardedVideoAd> rewardedVideoAd;

    void ShowBanner() override {}
    void HideBanner() override {}
    void LoadInter() override;
    void ShowInter() override;
    void LoadRewarded() override;
    void ShowRewarded() override;
    bool isEnableBanner() override { return false; }
    bool isEnableInter() override { return true; }
    bool isEnableRewarded() override { return true; }
    void SetIdAds(const std::map<AdsIDType, std::string>& ids) override { takeIds(ids); }
};

#pragma once
// The rewarded-video service client: the service keeps its own video ready; the controller polls it.
#include "AdsBase.h"
#include "platform/RewardedVideoService.h"

class AdsUnityClient : public AdsBase {
  public:
    AdsType adsType = AdsType::AdsUnity;

    void start() override;
    void ShowBanner() override {}
    void HideBanner() override {}
    void LoadInter() override {}
    void ShowInter() override {}
    void LoadRewarded() override {}
    void ShowRewarded() override;
    bool isEnableBanner() override { return false; }
    bool isEnableInter() override { return false; }
    bool isEnableRewarded() override { return true; }
    void SetIdAds(const std::map<AdsIDType, std::string>&) override {}
    bool isHadRewarded() override;
    void AdCallbackhanler(rewardedvideo::ShowResult result);
};

#pragma once
// What the three clients on the mobile-ads SDK share; they differ only in their network and the
// network word of their log lines.
#include "AdsBase.h"
#include "platform/MobileAds.h"

#include <memory>

class AdsMobileClient : public AdsBase {
  public:
    AdsType adsType = AdsType::AdsAdmob;
    std::unique_ptr<mobileads::InterstitialAd> interstitialAdView;
    std::unique_ptr<mobileads::BannerView> bannerAdView;
    mobileads::RewardBasedVideoAd* rewardedAdView = nullptr; // the SDK's shared object, fetched on first use
    mobileads::AdRequest request;
    bool isSelectedAds = false; // this client owns the shared rewarded-video object now

    void ShowBanner() override;
    void HideBanner() override;
    void LoadInter() override;
    void ShowInter() override;
    void LoadRewarded() override;
    void ShowRewarded() override;
    bool isEnableBanner() override { return true; }
    bool isEnableInter() override { return true; }
    bool isEnableRewarded() override { return true; }
    void SetIdAds(const std::map<AdsIDType, std::string>& ids) override { takeIds(ids); }
    void onDestroy() override;

  protected:
    // word: the network in log lines ("Admob"); account: the SDK account of its units ("admob").
    AdsMobileClient(AdsType type, const char* word, const char* account) : adsType(type), word_(word), account_(account) {}

  private:
    mobileads::AdRequest buildRequest();
    void log(const std::string& text) const;
    void onInterLoaded();
    void onInterFailed(const std::string& message);
    void onInterClosed();

    const char* word_;
    const char* account_;
    int bannerLoaded_ = 0, bannerFailed_ = 0;
    int interLoaded_ = 0, interFailed_ = 0, interClosed_ = 0;
    int rewardedSubs_[4] = {0, 0, 0, 0};
};

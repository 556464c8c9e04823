/*
 * Serves banners, interstitials and rewarded videos through the mobile-ads SDK and reports
 * interstitial and rewarded results to the controller. A load sets its loading flag and sends the
 * request; the SDK's event then updates the flags and calls the controller, which may load or show
 * again inside that call. Banners and interstitials have objects of their own, while the rewarded
 * object is shared between clients, so isSelectedAds decides whose handlers react to its events.
 */
#include "AdsMobileClient.h"

#include "AdsController2.h"
#include "engine/Log.h"

void AdsMobileClient::log(const std::string& text) const { eng::log::info("Ads: " + text); }

mobileads::AdRequest AdsMobileClient::buildRequest() {
    request = mobileads::AdRequest::Builder().AddTestDevice(*AdsController2::idDeviceTest).SetAccount(account_).Build();
    return request;
}

// --- banner

void AdsMobileClient::ShowBanner() {
    log(std::string("Call Show banner ") + word_ + " id:" + idBanner);
    if (bannerAdView) {
        // The handlers go before the view does, so a late event of the old banner is not logged as
        // the new one's result.
        bannerAdView->OnAdLoaded.remove(bannerLoaded_);
        bannerAdView->OnAdFailedToLoad.remove(bannerFailed_);
        bannerAdView->Destroy();
        bannerAdView.reset();
    }
    bannerAdView = std::make_unique<mobileads::BannerView>(account_, idBanner, mobileads::AdSize::SmartBanner,
                                                           mobileads::AdPosition::Bottom);
    auto req = buildRequest();
    bannerLoaded_ = bannerAdView->OnAdLoaded.add(
        {this, [this] { log(std::string("Callback Banner ") + word_ + " load Successed!"); }});
    bannerFailed_ = bannerAdView->OnAdFailedToLoad.add(
        {this, [this](std::string msg) { log(std::string("Callback Banner ") + word_ + " load failed! " + msg); }});
    bannerAdView->LoadAd(req);
}

void AdsMobileClient::HideBanner() {
    if (bannerAdView) bannerAdView->Hide();
}

// --- interstitial

void AdsMobileClient::LoadInter() {
    log(std::string("Call Load inter ") + word_ + " id:" + idInter);
    // One load or one ready ad at a time: the controller may ask again right after onInterClosed
    // has already started a load.
    if (isLoadedInter || isLoadingInter) return;
    isLoadingInter = true;
    if (interstitialAdView) {
        interstitialAdView->OnAdLoaded.remove(interLoaded_);
        interstitialAdView->OnAdFailedToLoad.remove(interFailed_);
        interstitialAdView->OnAdClosed.remove(interClosed_);
        interstitialAdView->Destroy();
    }
    interstitialAdView = std::make_unique<mobileads::InterstitialAd>(account_, idInter);
    interLoaded_ = interstitialAdView->OnAdLoaded.add({this, [this] { onInterLoaded(); }});
    interFailed_ = interstitialAdView->OnAdFailedToLoad.add({this, [this](std::string m) { onInterFailed(m); }});
    interClosed_ = interstitialAdView->OnAdClosed.add({this, [this] { onInterClosed(); }});
    interstitialAdView->LoadAd(buildRequest());
}

void AdsMobileClient::onInterLoaded() {
    log(std::string("Callback Inter ") + word_ + " load Successed!");
    // The flags are settled before the controller is told, because a waiting ShowInterAsync makes
    // it call ShowInter on this client inside the callback.
    isLoadingInter = false;
    isLoadedInter = true;
    if (AdsController2* c = AdsController2::Instance) c->Callback_Inter_Load_Successed(adsType);
    isReLoadInter = false;
}

void AdsMobileClient::onInterFailed(const std::string& message) {
    log(std::string("Callback Inter ") + word_ + " load failed! " + message);
    // Cleared first, because the controller may choose this client again as its last resort within
    // the call, and LoadInter returns early while the flag is set.
    isLoadingInter = false;
    if (AdsController2* c = AdsController2::Instance) c->Callback_Inter_Load_Failed(adsType);
}

void AdsMobileClient::onInterClosed() {
    LoadInter(); // the client reloads before the controller hears of the close
    if (AdsController2* c = AdsController2::Instance) c->Callback_Inter_Closed();
}

void AdsMobileClient::ShowInter() {
    log(std::string("Call Show Inter ") + word_ + " id:" + idInter);
    if (!readyToShow(isLoadedInter, isLoadingInter, std::string("Ads: Show Inter ") + word_ + " false!", &AdsBase::LoadInter))
        return;
    log(std::string("Show Inter ") + word_ + " true!");
    if (interstitialAdView) interstitialAdView->Show();
    isLoadedInter = false;
}

// --- rewarded video

void AdsMobileClient::LoadRewarded() {
    log(std::string("Call Load Rewarded ") + word_ + " id:" + idRewarded);
    if (isLoadedRewarded || isLoadingRewarded) return;
    isLoadingRewarded = true;
    isSelectedAds = true;
    // The shared object is subscribed to once and later loads reuse these handlers; subscribing on
    // every load would report one event to the controller several times.
    if (!rewardedAdView) {
        rewardedAdView = &mobileads::RewardBasedVideoAd::Instance();
        rewardedSubs_[0] = rewardedAdView->OnAdLoaded.add({this, [this] {
            if (!isSelectedAds) return;
            log(std::string("Callback Rewarded ") + word_ + " load Successed!");
            isLoadedRewarded = true;
            isReLoadRewarded = false;
            isLoadingRewarded = false;
            if (AdsController2* c = AdsController2::Instance) c->Callback_Rewarded_Loaded(adsType);
        }});
        rewardedSubs_[1] = rewardedAdView->OnAdFailedToLoad.add({this, [this](std::string msg) {
            if (!isSelectedAds) return;
            // The claim is given up before the controller is told: it may load another network
            // inside the call, and a mobile-ads client chosen there makes its own claim. Clearing
            // it afterwards would wipe a new claim made by this same client.
            isSelectedAds = false;
            log(std::string("Callback Rewarded ") + word_ + " load failed! " + msg);
            isLoadingRewarded = false;
            if (AdsController2* c = AdsController2::Instance) c->Callback_Rewarded_LoadFailed(adsType);
        }});
        rewardedSubs_[2] = rewardedAdView->OnAdRewarded.add({this, [this] {
            if (!isSelectedAds) return;
            log(std::string("Rewarded ") + word_ + " rewarded!");
            if (AdsController2* c = AdsController2::Instance) c->Callback_Rewarded_Rewarded();
        }});
        rewardedSubs_[3] = rewardedAdView->OnAdClosed.add({this, [this] {
            if (!isSelectedAds) return;
            isSelectedAds = false;
            log(std::string("Rewarded ") + word_ + " closed!");
            // The controller hears of the close before the reload, which claims the shared object
            // again.
            if (AdsController2* c = AdsController2::Instance) c->Callback_Rewarded_Closed();
            LoadRewarded();
        }});
    }
    rewardedAdView->LoadAd(buildRequest(), idRewarded);
}

void AdsMobileClient::ShowRewarded() {
    log(std::string("Call Show Rewarded ") + word_ + " id:" + idRewarded);
    if (!readyToShow(isLoadedRewarded, isLoadingRewarded, std::string("Ads: Show Rewarded ") + word_ + " false!",
                     &AdsBase::LoadRewarded))
        return;
    log(std::string("Show Rewarded ") + word_ + " true!");
    // Claimed again so that the reward and close events of this show pass the check in the
    // handlers.
    isSelectedAds = true;
    if (rewardedAdView) rewardedAdView->Show();
    isLoadedRewarded = false;
}

void AdsMobileClient::onDestroy() {
    // The shared object outlives this client, so the handlers are taken off it here. A null
    // pointer means that no load has subscribed yet.
    if (rewardedAdView) {
        rewardedAdView->OnAdLoaded.remove(rewardedSubs_[0]);
        rewardedAdView->OnAdFailedToLoad.remove(rewardedSubs_[1]);
        rewardedAdView->OnAdRewarded.remove(rewardedSubs_[2]);
        rewardedAdView->OnAdClosed.remove(rewardedSubs_[3]);
    }
}

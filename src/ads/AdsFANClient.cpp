#include "AdsFANClient.h"

#include "AdsController2.h"
#include "engine/Data.h"
#include "engine/Log.h"

QUIVER_COMPONENT(AdsFANClient)

namespace {
void log(const std::string& text) { eng::log::info("Ads: " + text); }
AdsController2* controller() { return AdsController2::Instance; }
} // namespace

// The SDK object holds plain handlers: each checks that this client still exists.
void AdsFANClient::LoadInter() {
    log("Call Load inter FAN id:" + idInter);
    if (isLoadedInter || isLoadingInter) return;
    isLoadingInter = true;
    interstitialAd = std::make_unique<audience::InterstitialAd>(idInter);
    interstitialAd->Register(gameObject());
    eng::Ref<AdsFANClient> self(this);
    interstitialAd->DidLoad = [self] {
        AdsFANClient* c = self.get();
        if (!c) return;
        log("Callback Inter FAN load Successed!");
        c->isLoadedInter = true;
        c->isReLoadInter = false;
        c->isLoadingInter = false;
        if (AdsController2* ctl = controller()) ctl->Callback_Inter_Load_Successed(AdsType::AdsFAN);
    };
    interstitialAd->DidFailWithError = [self](const std::string& error) {
        AdsFANClient* c = self.get();
        if (!c) return;
        log("Callback Inter FAN load failed! " + error);
        c->isLoadingInter = false;
        if (!c->isReLoadInter) {
            log("Reload Inter FAN!");
            c->isReLoadInter = true;
            c->LoadInter();
            return;
        }
        // The retry failed too: the controller moves on to the next network.
        if (AdsController2* ctl = controller()) ctl->Callback_Inter_Load_Failed(AdsType::AdsFAN);
    };
    interstitialAd->DidClose = [self] {
        AdsFANClient* c = self.get();
        if (!c) return;
        c->LoadInter();
        if (AdsController2* ctl = controller()) ctl->Callback_Inter_Closed();
    };
    interstitialAd->LoadAd();
}

void AdsFANClient::ShowInter() {
    log("Call Show Inter FAN id:" + idInter);
    if (!isLoadedInter) {
        if (isLoadingInter) {
            log("Show Inter FAN false! (loading)");
        } else {
            log("Show Inter FAN false! (reload)");
            LoadInter();
        }
        return;
    }
    log("Show Inter FAN true!");
    if (interstitialAd) interstitialAd->Show();
    isLoadedInter = false;
}

void AdsFANClient::LoadRewarded() {
    log("Call Load reward FAN id:" + idRewarded);
    if (isLoadedRewarded || isLoadingRewarded) return;
    isLoadingRewarded = true;
    rewardedVideoAd = std::make_unique<audience::RewardedVideoAd>(idRewarded);
    rewardedVideoAd->Register(gameObject());
    eng::Ref<AdsFANClient> self(this);
    rewardedVideoAd->DidLoad = [self] {
        AdsFANClient* c = self.get();
        if (!c) return;
        log("Call Load Rewarded FAN id:" + c->idRewarded);
        c->isLoadedRewarded = true;
        c->isReLoadRewarded = false;
        c->isLoadingRewarded = false;
        if (AdsController2* ctl = controller()) ctl->Callback_Rewarded_Loaded(AdsType::AdsFAN);
    };
    rewardedVideoAd->DidFailWithError = [self](const std::string& error) {
        AdsFANClient* c = self.get();
        if (!c) return;
        log("Callback Reward FAN load failed! " + error);
        c->isLoadingRewarded = false;
        if (!c->isReLoadRewarded) {
            log("Reload Reward FAN!");
            c->isReLoadRewarded = true;
            c->LoadRewarded();
            return;
        }
        if (AdsController2* ctl = controller()) ctl->Callback_Rewarded_LoadFailed(AdsType::AdsFAN);
    };
    rewardedVideoAd->DidComplete = [self] {
        if (!self) return;
        if (AdsController2* ctl = controller()) ctl->Callback_Rewarded_Rewarded();
    };
    rewardedVideoAd->DidClose = [self] {
        AdsFANClient* c = self.get();
        if (!c) return;
        c->LoadRewarded();
        if (AdsController2* ctl = controller()) ctl->Callback_Rewarded_Closed();
    };
    rewardedVideoAd->LoadAd();
}

void AdsFANClient::ShowRewarded() {
    log("Call Show Reward FAN id:" + idRewarded);
    if (!isLoadedRewarded) {
        if (isLoadingRewarded) {
            log("Show Reward FAN false! (loading)");
        } else {
            log("Show Reward FAN false! (reload)");
            LoadRewarded();
        }
        return;
    }
    log("Show Reward FAN true!");
    if (rewardedVideoAd) rewardedVideoAd->Show();
    isLoadedRewarded = false;
}

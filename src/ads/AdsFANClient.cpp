/*
 * Runs the Audience Network's interstitials and rewarded videos through one shared cycle. A load
 * creates an SDK object, wire attaches its handlers, and the handlers update the flags in AdsBase
 * and report to AdsController2. The Format tables kInter and kReward hold what differs between the
 * two formats, so wire needs no branches. Only the reward itself is handled outside wire, in
 * LoadRewarded.
 */
#include "AdsFANClient.h"

#include "AdsController2.h"
#include "engine/Data.h"
#include "engine/Log.h"

QUIVER_COMPONENT(AdsFANClient)

namespace {
void log(const std::string& text) { eng::log::info("Ads: " + text); }

// One format's flags, texts and controller reports; the two formats run the same cycle.
struct Format {
    bool AdsBase::*loading;
    bool AdsBase::*loaded;
    bool AdsBase::*reload;
    const char* failed;   // "Callback Inter FAN load failed! "
    const char* retry;    // "Reload Inter FAN!"
    void (AdsBase::*load)();
    void (AdsController2::*reportLoaded)(AdsType);
    void (AdsController2::*reportFailed)(AdsType);
    void (AdsController2::*reportClosed)();
};
const Format kInter{&AdsBase::isLoadingInter,
                    &AdsBase::isLoadedInter,
                    &AdsBase::isReLoadInter,
                    "Callback Inter FAN load failed! ",
                    "Reload Inter FAN!",
                    &AdsBase::LoadInter,
                    &AdsController2::Callback_Inter_Load_Successed,
                    &AdsController2::Callback_Inter_Load_Failed,
                    &AdsController2::Callback_Inter_Closed};
const Format kReward{&AdsBase::isLoadingRewarded,
                     &AdsBase::isLoadedRewarded,
                     &AdsBase::isReLoadRewarded,
                     "Callback Reward FAN load failed! ",
                     "Reload Reward FAN!",
                     &AdsBase::LoadRewarded,
                     &AdsController2::Callback_Rewarded_Loaded,
                     &AdsController2::Callback_Rewarded_LoadFailed,
                     &AdsController2::Callback_Rewarded_Closed};

// Sets the SDK object's handlers. They are plain functions, so each checks that the client still exists.
// A failed load is retried once; when the retry fails too, the controller hears of it and moves on.
void wire(audience::Ad& ad, AdsFANClient* client, const Format& f, std::function<std::string(AdsFANClient&)> loadedLine) {
    eng::Ref<AdsFANClient> self(client);
    ad.Register(client->gameObject());
    // f is captured by reference, which works because kInter and kReward live at namespace scope;
    // a local Format would be gone when the handler runs.
    ad.DidLoad = [self, &f, loadedLine] {
        AdsFANClient* c = self.get();
        if (!c) return;
        log(loadedLine(*c));
        // The flags have to be settled before the report: with an async show waiting, the
        // controller calls ShowInter from inside its callback, and that needs isLoadedInter to be
        // true.
        c->*f.loaded = true;
        c->*f.reload = false;
        c->*f.loading = false;
        if (AdsController2* ctl = AdsController2::Instance) (ctl->*f.reportLoaded)(AdsType::AdsFAN);
    };
    ad.DidFailWithError = [self, &f](const std::string& error) {
        AdsFANClient* c = self.get();
        if (!c) return;
        log(f.failed + error);
        // Cleared before the retry, because the load method returns at once while this flag is
        // set.
        c->*f.loading = false;
        // First failure: reload is false, so it becomes true and the load runs again. Second
        // failure: it is true, so the controller is told. Only a successful load resets it, so
        // after a reported failure the next failed load is reported without a retry.
        if (!(c->*f.reload)) {
            log(f.retry);
            c->*f.reload = true;
            (c->*f.load)();
            return;
        }
        if (AdsController2* ctl = AdsController2::Instance) (ctl->*f.reportFailed)(AdsType::AdsFAN);
    };
    ad.DidClose = [self, &f] {
        AdsFANClient* c = self.get();
        if (!c) return;
        (c->*f.load)();
        if (AdsController2* ctl = AdsController2::Instance) (ctl->*f.reportClosed)();
    };
}
} // namespace

void AdsFANClient::LoadInter() {
    log("Call Load inter FAN id:" + idInter);
    // Makes repeated requests harmless: when the controller asks while a load is running, that
    // load's result answers it.
    if (isLoadedInter || isLoadingInter) return;
    isLoadingInter = true;
    // Each load gets a new object built with the current idInter, so an id changed during a load
    // counts from the next one.
    interstitialAd = std::make_unique<audience::InterstitialAd>(idInter);
    wire(*interstitialAd, this, kInter, [](AdsFANClient&) { return std::string("Callback Inter FAN load Successed!"); });
    // Started only once the handlers are attached; a result arriving without them would leave
    // isLoadingInter set.
    interstitialAd->LoadAd();
}

void AdsFANClient::ShowInter() {
    log("Call Show Inter FAN id:" + idInter);
    // A show with nothing loaded ends here and, if no load is running, starts one; the controller
    // is not told.
    if (!readyToShow(isLoadedInter, isLoadingInter, "Ads: Show Inter FAN false!", &AdsBase::LoadInter)) return;
    log("Show Inter FAN true!");
    if (interstitialAd) interstitialAd->Show();
    isLoadedInter = false;
}

void AdsFANClient::LoadRewarded() {
    log("Call Load reward FAN id:" + idRewarded);
    if (isLoadedRewarded || isLoadingRewarded) return;
    isLoadingRewarded = true;
    rewardedVideoAd = std::make_unique<audience::RewardedVideoAd>(idRewarded);
    // The line is built when the load finishes, from the client passed in, so it shows the id held
    // at that moment.
    wire(*rewardedVideoAd, this, kReward, [](AdsFANClient& c) { return "Call Load Rewarded FAN id:" + c.idRewarded; });
    eng::Ref<AdsFANClient> self(this);
    // The reward is reported from here alone; DidClose raises just the closed event, so closing a
    // video grants nothing by itself.
    rewardedVideoAd->DidComplete = [self] {
        if (AdsController2* ctl = AdsController2::Instance; ctl && self) ctl->Callback_Rewarded_Rewarded();
    };
    rewardedVideoAd->LoadAd();
}

void AdsFANClient::ShowRewarded() {
    log("Call Show Reward FAN id:" + idRewarded);
    if (!readyToShow(isLoadedRewarded, isLoadingRewarded, "Ads: Show Reward FAN false!", &AdsBase::LoadRewarded)) return;
    log("Show Reward FAN true!");
    if (rewardedVideoAd) rewardedVideoAd->Show();
    isLoadedRewarded = false;
}

#pragma once
// The app-services facade: the one component game code asks for adverts and analytics.
#include "core/AdsTypes.h"
#include "core/MonoSingleton.h"
#include "engine/Data.h"

#include <string>

class BaseZandro : public MonoSingleton<BaseZandro> {
  public:
    int endgameCount = 1;       // ended-game counter, advanced by the HUD
    int restartCount = 1;       // restart / back-home counter, advanced by the HUD
    bool isHaveInternet = true; // set once by the connectivity probe

    void start() override;

    // Asks for an interstitial; the callback runs at once when refused, else at the next reported close.
    void ShowInterstitial(AdsNameSpace _namespace, InterstitalCallback myCallback);
    // With isWait, a request that finds nothing loaded waits for the next load; without, cancels such a wait.
    void ShowInterstitialAsync(AdsNameSpace _namespace, bool isWait, InterstitalCallback myCallback);
    // Reward runs when earned, close when the video closes, or at once when none can be shown.
    void ShowRewardedVideo(AdsNameSpace _namespace, RewardedCallback _callbackReward,
                           RewardedCallback _callbackClose);
    // True when a rewarded video is ready; otherwise false and, while online, the callback runs when one is.
    bool CheckRewarded(RewardedCallback _callback);
    void ShowBanner();
    void HideBanner();
    static void LogEvent(const std::string& _name);
    static void LogEvent(const std::string& _key, const std::string& _value);

    // Reports from the ad layer: an interstitial closed, a rewarded video ready / earned / closed.
    void OnInterstitialClosed();
    void OnRewardedReady();
    void OnRewardEarned();
    void OnRewardedClosed();
    bool isWaitingInterstitial() const { return waitingInter_; }
    // True while the interstitial-closed slot holds a handler whose owner still exists.
    bool hasInterstitialHandler() const { return interClosed_.alive(); }

    static void describe(eng::Describe<BaseZandro>& d) {
        d.field("endgameCount", &BaseZandro::endgameCount)
            .field("restartCount", &BaseZandro::restartCount)
            .field("isHaveInternet", &BaseZandro::isHaveInternet);
    }

  protected:
    // The placement policy: true when an advert is really requested from the mediation controller
    // (refused when there is none, so handlers run at once).
    virtual bool requestInterstitial(AdsNameSpace placement);
    virtual bool requestRewarded(AdsNameSpace placement);
    virtual bool rewardedReady() const;

  private:
    // One slot per kind: a new request replaces the handler of the previous one.
    InterstitalCallback interClosed_;
    RewardedCallback rewardedReady_;
    RewardedCallback reward_;
    RewardedCallback rewardedClosed_;
    bool waitingInter_ = false;
};

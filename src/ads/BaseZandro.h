#pragma once
// The app-services facade: the one component game code asks for adverts and app services. It gates
// adverts by connectivity and each placement's show rate before asking the mediation controller,
// relays the controller's events to the last requester, and owns the connectivity probe, the
// app-events activation, the rate-prompt countdown, the store link and the cross-promotion calls.
#include "core/AdsTypes.h"
#include "core/MonoSingleton.h"
#include "engine/Data.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

// Show rate per placement, in percent; shared by the first scene's configuration and the facade.
using ShowRateTable = std::map<AdsNameSpace, int>;

class BaseZandro : public MonoSingleton<BaseZandro> {
  public:
    static constexpr int COUNT_ASK_RATE = 5;
    static constexpr const char* kCountKey = "COUNT_TIME_SHOW_RATE_POPUP";
    static constexpr const char* kShowRateKey = "IS_SHOW_RATE_POPUP";

    int endgameCount = 1;       // ended-game counter, advanced by the HUD
    int restartCount = 1;       // restart / back-home counter, advanced by the HUD
    bool isHaveInternet = true; // set once by the connectivity probe
    bool isShowCrossAds = false; // cross-promotion was asked for once in this run

    void start() override;
    void onApplicationPause(bool paused) override;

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

    // The show-rate draw: a placement without an entry passes silently, rate 0 never passes; otherwise
    // a roll of 0..99 passes when rate >= roll (logged either way).
    bool isShouldShowAds(AdsNameSpace placement);
    bool isShouldShowAds(AdsNameSpace placement, int roll);
    void SetShowRate(std::shared_ptr<ShowRateTable> table) { _showRateAds = std::move(table); }
    const std::shared_ptr<ShowRateTable>& showRates() const { return _showRateAds; }

    // Reading it advances the rate-prompt countdown; true once it is due and the prompt is still on.
    bool isShowRatePopup();
    // The rate prompt's answer: ask again later (countdown back to 5) or never again; isRate opens the store.
    void PopupRateOptions(bool isRate, bool isContinueShowPopup);
    // Opens the store page of this application.
    void RateMe();

    // Cross-promotion, asked for at most once per run (either call uses up the one chance).
    void LoadCrossAds();
    void ShowCrossAds();

    // Captures the screen into the data folder; the file's path ("" when no capture runs).
    static std::string TakeScreenShot();

    // Reports from the ad layer: an interstitial closed, a rewarded video ready / earned / closed.
    void OnInterstitialClosed();
    void OnRewardedReady();
    void OnRewardEarned();
    void OnRewardedClosed();
    // True while the interstitial-closed slot holds a handler whose owner still exists.
    bool hasInterstitialHandler() const { return interClosed_.alive(); }
    // True once the connectivity probe has answered (or timed out).
    bool probeFinished() const { return probeFinished_; }

    static void describe(eng::Describe<BaseZandro>& d) {
        d.field("endgameCount", &BaseZandro::endgameCount)
            .field("restartCount", &BaseZandro::restartCount)
            .field("isHaveInternet", &BaseZandro::isHaveInternet)
            .method("ShowBanner", &BaseZandro::ShowBanner)
            .method("HideBanner", &BaseZandro::HideBanner)
            .method("RateMe", &BaseZandro::RateMe)
            .method("LoadCrossAds", &BaseZandro::LoadCrossAds)
            .method("ShowCrossAds", &BaseZandro::ShowCrossAds);
    }

  protected:
    // Asks the mediation controller; false when there is none to ask (the handler then runs at once).
    virtual bool requestInterstitial(AdsNameSpace placement, std::optional<bool> asyncWait);
    virtual bool rewardedReady() const;

  private:
    // Connectivity and the placement's show rate.
    bool gate(AdsNameSpace placement);
    void ActiveFB();
    void beginProbe();
    eng::Routine probe(std::string url, double timeout);
    int countShowRate();
    bool showRateOn();

    std::shared_ptr<ShowRateTable> _showRateAds = std::make_shared<ShowRateTable>();
    // One slot per kind: a new request replaces the handler of the previous one.
    InterstitalCallback interClosed_;
    RewardedCallback rewardedReady_;
    RewardedCallback reward_;
    RewardedCallback rewardedClosed_;
    std::optional<int> _count_Show_Rate;
    std::optional<bool> _isShowRate;
    bool probeFinished_ = false;
};

/*
 * Stands between the game and the ad controller: it probes the connection, decides by rate whether
 * a placement shows an ad, and passes the controller's events back to whoever asked. start
 * launches the probe and subscribes to the events; a request then goes through its checks, asks
 * the controller and stores its handlers in slots, which the event methods run. Each slot holds
 * one handler, so a new request replaces the one before. The rate prompt is separate: a stored
 * countdown and an on/off switch, both cached after the first read.
 */
#include "BaseZandro.h"

#include "AdsController2.h"
#include "CrossAdsController.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/Random.h"
#include "engine/Settings.h"
#include "engine/Time.h"
#include "engine/io/Http.h"
#include "online/HTTPControllerScript.h"
#include "online/ReplayOutbox.h"
#include "platform/AppEvents.h"
#include "storage/FileController.h"
#include "storage/PrefsEnscrypt.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <limits>

QUIVER_COMPONENT(BaseZandro)

namespace {
// A bound handler runs a copy of its function, so it may make a new request that replaces its own slot.
void run(const eng::Bound<void()>& f) { f(); }

constexpr double kDefaultProbeTimeout = 3.0;
} // namespace

void BaseZandro::start() {
    gameObject().dontDestroyOnLoad();
    beginProbe();
    ActiveFB();
    HTTPControllerScript::SetUrl();
    ReplayOutboxSender::startUp(&gameObject()); // wins kept from earlier runs go out now
    // The events are static members, so subscribing works whether or not a controller exists yet.
    AdsController2::OnInterstitial_Closed->add({this, [this] { OnInterstitialClosed(); }});
    AdsController2::OnRewarded_Loaded->add({this, [this] { OnRewardedReady(); }});
    AdsController2::OnRewarded_Rewarded->add({this, [this] { OnRewardEarned(); }});
    AdsController2::OnRewarded_Closed->add({this, [this] { OnRewardedClosed(); }});
    eng::Time::setTargetFrameRate(60);
}

void BaseZandro::onApplicationPause(bool paused) {
    if (!paused) ActiveFB();
}

void BaseZandro::ActiveFB() {
    if (appevents::IsInitialized())
        appevents::ActivateApp();
    else
        appevents::Init([] { appevents::ActivateApp(); });
}

// One GET to the probe address, waited for on the main loop: never longer than the timeout (wall
// clock: a network does not follow game time), so a silent network cannot hold the flag or a frame.
void BaseZandro::beginProbe() {
    const auto& s = eng::Settings::get();
    std::string url = s.getString("scoreService.probeUrl");
    if (url.empty()) {
        eng::log::warn("Connection probe skipped: no address set (scoreService.probeUrl)");
        // The connection flag keeps the value it had; only the probe is marked finished.
        probeFinished_ = true;
        return;
    }
    double timeout = s.getDouble("scoreService.probeTimeoutSeconds", kDefaultProbeTimeout);
    // Written as a negation so that NaN is caught along with zero and negatives: -1 gives 3.0
    // seconds.
    if (!(timeout > 0)) timeout = kDefaultProbeTimeout;
    startRoutine(probe(std::move(url), timeout));
}

eng::Routine BaseZandro::probe(std::string url, double timeout) {
    std::shared_ptr<eng::HttpRequest> req = eng::Http::get(std::move(url));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    while (!req->isDone() && std::chrono::steady_clock::now() < deadline)
        co_await eng::nextFrame();
    // Asked again, since the request may have finished on the frame that passed the deadline; such
    // an answer still counts.
    if (!req->isDone()) req->cancel();
    isHaveInternet = req->succeeded();
    probeFinished_ = true;
    eng::log::info(std::string("Connection ") + (isHaveInternet ? "True" : "False"));
}

bool BaseZandro::isShouldShowAds(AdsNameSpace placement) {
    return isShouldShowAds(placement, eng::Random::range(0, 99999) % 100);
}

bool BaseZandro::isShouldShowAds(AdsNameSpace placement, int roll) {
    auto it = _showRateAds ? _showRateAds->find(placement) : ShowRateTable::iterator{};
    if (!_showRateAds || it == _showRateAds->end()) return true;
    const int rate = it->second;
    // Zero needs its own branch: the comparison below is inclusive, so a roll of 0 would pass it.
    // With a rate of 30, a roll of 30 shows the ad and 31 does not.
    if (rate == 0) {
        eng::log::info("Ads (rate==0) Hide this position!");
        return false;
    }
    const bool shown = rate >= roll;
    eng::log::info(std::string("Ads ") + toString(placement) + " | " + std::to_string(rate) + " = " +
                   (shown ? "True" : "False") + " [" + std::to_string(roll) + "/" + std::to_string(rate) + "]");
    return shown;
}

// The connection is tested first, so an offline call neither rolls nor logs.
bool BaseZandro::gate(AdsNameSpace placement) { return isHaveInternet && isShouldShowAds(placement); }

bool BaseZandro::requestInterstitial(AdsNameSpace, std::optional<bool> asyncWait) {
    AdsController2* c = AdsController2::Instance;
    // False means only that there is no controller; true means it was asked, not that an ad
    // appeared.
    if (!c) return false;
    if (asyncWait)
        c->ShowInterAsync(*asyncWait);
    else
        c->ShowInter();
    return true;
}

bool BaseZandro::rewardedReady() const {
    AdsController2* c = AdsController2::Instance;
    return c && (c->isLoadedReward || c->CheckRewardedUnity());
}

// The handler is stored after the request: a controller with nothing ready reports the close during
// the request, and that close is not the one this requester waits for.
void BaseZandro::ShowInterstitial(AdsNameSpace _namespace, InterstitalCallback myCallback) {
    // Emptied first, so that a close raised during the request does not run an earlier requester's
    // handler.
    interClosed_ = {};
    if (!gate(_namespace) || !requestInterstitial(_namespace, std::nullopt)) {
        run(myCallback);
        return;
    }
    interClosed_ = std::move(myCallback);
}

void BaseZandro::ShowInterstitialAsync(AdsNameSpace _namespace, bool isWait, InterstitalCallback myCallback) {
    interClosed_ = {};
    if (!gate(_namespace) || !requestInterstitial(_namespace, isWait)) {
        run(myCallback);
        return;
    }
    interClosed_ = std::move(myCallback);
}

void BaseZandro::ShowRewardedVideo(AdsNameSpace, RewardedCallback _callbackReward, RewardedCallback _callbackClose) {
    reward_ = {};
    rewardedClosed_ = {};
    AdsController2* c = AdsController2::Instance;
    // No rate is applied here, only the connection and a ready video count. A refusal runs the
    // close handler alone, so no reward is given.
    if (!isHaveInternet || !c || !rewardedReady()) {
        run(_callbackClose);
        return;
    }
    eng::log::info("Ads: Show rewarded");
    c->ShowRewarded();
    reward_ = std::move(_callbackReward);
    rewardedClosed_ = std::move(_callbackClose);
}

bool BaseZandro::CheckRewarded(RewardedCallback _callback) {
    // With a video ready the answer is true and the handler is not called; offline it is not kept.
    // Otherwise it waits for the loaded event, until the next check empties the slot.
    rewardedReady_ = {};
    if (!isHaveInternet) return false;
    if (rewardedReady()) return true;
    rewardedReady_ = std::move(_callback);
    return false;
}

void BaseZandro::ShowBanner() {
    if (!gate(AdsNameSpace::Banner)) return;
    if (AdsController2* c = AdsController2::Instance) c->ShowBanner();
}

// Hiding skips the gate: a failed roll or a missing connection must not leave a banner on screen.
void BaseZandro::HideBanner() {
    if (AdsController2* c = AdsController2::Instance) c->HideBanner();
}

void BaseZandro::LogEvent(const std::string&) {}
void BaseZandro::LogEvent(const std::string&, const std::string&) {}

// --- rate prompt

int BaseZandro::countShowRate() {
    if (!_count_Show_Rate) {
        std::string text = PrefsEnscrypt::GetStringData(kCountKey, std::to_string(COUNT_ASK_RATE));
        int v = COUNT_ASK_RATE;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        // The whole text must be the number. For "12abc" from_chars succeeds and writes 12 but
        // stops at the a, so the end test rejects it and v has to be reset.
        if (ec != std::errc() || end != text.data() + text.size()) {
            eng::log::warn("Rate prompt: countdown \"" + text.substr(0, 40) + "\" is not a number; using " +
                           std::to_string(COUNT_ASK_RATE));
            v = COUNT_ASK_RATE;
        }
        _count_Show_Rate = v;
    }
    return *_count_Show_Rate;
}

bool BaseZandro::showRateOn() {
    if (!_isShowRate) {
        std::string text = PrefsEnscrypt::GetStringData(kShowRateKey, "true");
        std::string lower = text;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (lower != "true" && lower != "false")
            eng::log::warn("Rate prompt: \"" + text.substr(0, 40) + "\" is not true or false; the prompt stays on");
        // Letter case is ignored, so "False" turns the prompt off, while "0" or damaged text
        // leaves it on.
        _isShowRate = lower != "false";
    }
    return *_isShowRate;
}

// Asking has a cost: each call while the prompt is on uses up one count and saves the rest. From a
// stored 3 the calls give false, false, true, and then stay true until PopupRateOptions restarts
// the countdown or turns the prompt off.
bool BaseZandro::isShowRatePopup() {
    if (!showRateOn()) return false;
    const int count = countShowRate();
    // Kept from going below the lowest int: every later reading is due anyway.
    _count_Show_Rate = count > std::numeric_limits<int>::min() ? count - 1 : count;
    PrefsEnscrypt::SetStringData(kCountKey, std::to_string(*_count_Show_Rate));
    return *_count_Show_Rate <= 0;
}

void BaseZandro::PopupRateOptions(bool isRate, bool isContinueShowPopup) {
    if (isContinueShowPopup) {
        // Cache and stored text are written together, because after the first read only the cache
        // is consulted.
        _isShowRate = true;
        PrefsEnscrypt::SetStringData(kShowRateKey, "true");
        _count_Show_Rate = COUNT_ASK_RATE;
        PrefsEnscrypt::SetStringData(kCountKey, std::to_string(COUNT_ASK_RATE));
    } else {
        _isShowRate = false;
        PrefsEnscrypt::SetStringData(kShowRateKey, "false");
    }
    if (isRate) RateMe();
}

void BaseZandro::RateMe() { eng::platform::openURL("market://details?id=" + eng::platform::applicationId()); }

// --- cross-promotion

void BaseZandro::LoadCrossAds() {
    if (isShowCrossAds) return;
    if (CrossAdsController::isHaveAds()) CrossAdsController::Load();
    isShowCrossAds = true;
}

void BaseZandro::ShowCrossAds() {
    if (isShowCrossAds) return;
    if (CrossAdsController::isHaveAds()) CrossAdsController::Show();
    isShowCrossAds = true;
}

std::string BaseZandro::TakeScreenShot() { return FileController::TakeScreenShot(); }

// The slot is not emptied after the call: the handler may have made a new request, and clearing
// would wipe the handler that request stored.
void BaseZandro::OnInterstitialClosed() { run(interClosed_); }
void BaseZandro::OnRewardedReady() { run(rewardedReady_); }
void BaseZandro::OnRewardEarned() { run(reward_); }
void BaseZandro::OnRewardedClosed() { run(rewardedClosed_); }

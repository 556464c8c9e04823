#include "BaseZandro.h"

#include "AdsController2.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Time.h"

QUIVER_COMPONENT(BaseZandro)

namespace {
// A bound handler runs a copy of its function, so it may make a new request that replaces its own slot.
void run(const eng::Bound<void()>& f) { f(); }
} // namespace

void BaseZandro::start() {
    gameObject().dontDestroyOnLoad();
    AdsController2::OnInterstitial_Closed.add({this, [this] { OnInterstitialClosed(); }});
    AdsController2::OnRewarded_Loaded.add({this, [this] { OnRewardedReady(); }});
    AdsController2::OnRewarded_Rewarded.add({this, [this] { OnRewardEarned(); }});
    AdsController2::OnRewarded_Closed.add({this, [this] { OnRewardedClosed(); }});
    eng::Time::setTargetFrameRate(60);
}

bool BaseZandro::requestInterstitial(AdsNameSpace) {
    AdsController2* c = AdsController2::Instance;
    if (!c) return false;
    c->ShowInter();
    return true;
}

bool BaseZandro::requestRewarded(AdsNameSpace) {
    AdsController2* c = AdsController2::Instance;
    if (!c || !rewardedReady()) return false;
    c->ShowRewarded();
    return true;
}

bool BaseZandro::rewardedReady() const {
    AdsController2* c = AdsController2::Instance;
    return c && (c->isLoadedReward || c->CheckRewardedUnity());
}

void BaseZandro::ShowInterstitial(AdsNameSpace _namespace, InterstitalCallback myCallback) {
    interClosed_ = std::move(myCallback);
    if (!requestInterstitial(_namespace)) run(interClosed_);
}

void BaseZandro::ShowInterstitialAsync(AdsNameSpace _namespace, bool isWait, InterstitalCallback myCallback) {
    if (!isWait) {
        waitingInter_ = false;
        return;
    }
    interClosed_ = std::move(myCallback);
    if (!requestInterstitial(_namespace)) run(interClosed_);
}

void BaseZandro::ShowRewardedVideo(AdsNameSpace _namespace, RewardedCallback _callbackReward,
                                   RewardedCallback _callbackClose) {
    reward_ = std::move(_callbackReward);
    rewardedClosed_ = std::move(_callbackClose);
    if (!requestRewarded(_namespace)) run(rewardedClosed_);
}

bool BaseZandro::CheckRewarded(RewardedCallback _callback) {
    if (rewardedReady()) return true;
    if (isHaveInternet) rewardedReady_ = std::move(_callback);
    return false;
}

void BaseZandro::ShowBanner() {}
void BaseZandro::HideBanner() {}

void BaseZandro::LogEvent(const std::string&) {}
void BaseZandro::LogEvent(const std::string&, const std::string&) {}

void BaseZandro::OnInterstitialClosed() { run(interClosed_); }
void BaseZandro::OnRewardedReady() { run(rewardedReady_); }
void BaseZandro::OnRewardEarned() { run(reward_); }
void BaseZandro::OnRewardedClosed() { run(rewardedClosed_); }

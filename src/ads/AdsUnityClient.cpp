/*
 * Shows rewarded videos through the service and turns its single result into controller events.
 * start() initialises the service, isHadRewarded() answers the controller's polling, and
 * ShowRewarded() leads to AdCallbackhanler() when the video ends.
 */
#include "AdsUnityClient.h"

#include "AdsController2.h"
#include "engine/Data.h"
#include "engine/Log.h"
#include "engine/Settings.h"

QUIVER_COMPONENT(AdsUnityClient)

using rewardedvideo::Advertisement;

void AdsUnityClient::start() {
    if (Advertisement::isSupported() && !Advertisement::isInitialized())
        Advertisement::Initialize(eng::Settings::get().getString("ads.unity.gameId"));
    eng::log::info(std::string("Ads: Unity rewarded Ads intialized ") + (Advertisement::isInitialized() ? "True" : "False"));
}

bool AdsUnityClient::isHadRewarded() { return Advertisement::IsReady(); }

void AdsUnityClient::ShowRewarded() {
    eng::log::info("Ads: Call Show Rewarded Unity!");
    if (!Advertisement::IsReady()) return;
    // The result arrives later, when this component may already be destroyed; the handle is
    // checked then, and a lost client drops the result.
    eng::Ref<AdsUnityClient> self(this);
    Advertisement::Show("", {[self](rewardedvideo::ShowResult r) {
                             if (AdsUnityClient* c = self.get()) c->AdCallbackhanler(r);
                         }});
}

// A finished video reports the reward first and then the close; any other result reports only the
// close, so a requester waiting for the end still hears of it.
void AdsUnityClient::AdCallbackhanler(rewardedvideo::ShowResult result) {
    AdsController2* c = AdsController2::Instance;
    if (result == rewardedvideo::ShowResult::Finished) {
        eng::log::info("Ads: Rewarded Unity rewarded!");
        if (c) c->Callback_Rewarded_Rewarded();
    }
    if (c) c->Callback_Rewarded_Closed();
}

/*
 * Picks an ad client for each format and keeps track of what is loading and what is ready. start
 * has to run before SetIDAds, which hands the registered clients their ids, sets the preferred
 * network and begins loading. From there the clients drive the flow: a load callback marks an ad
 * ready, or records the failure and loads again, and a show uses up the ready ad. The loading and
 * loaded flags keep a format from being requested again while a load runs or an ad waits.
 */
#include "AdsController2.h"

#include "BaseZandro.h"
#include "engine/GameObject.h"
#include "engine/Log.h"

#include <algorithm>

QUIVER_COMPONENT(AdsController2)

namespace {
bool contains(const std::vector<AdsType>& list, AdsType t) { return std::find(list.begin(), list.end(), t) != list.end(); }
} // namespace

void AdsController2::start() {
    gameObject().dontDestroyOnLoad();
    // Clearing first lets a repeated call rebuild the table. An entry without a client is skipped
    // before the duplicate check, so a later entry can still serve that network.
    _listAds.clear();
    for (const AdsRegistryPair& p : _adsRegister) {
        if (!p.adsBase) continue;
        if (client(p.type)) {
            eng::log::warn(std::string("Ads: registry names ") + toString(p.type) + " twice; the first entry serves it");
            continue;
        }
        _listAds.emplace_back(p.type, p.adsBase);
    }
}

AdsBase* AdsController2::client(AdsType t) const {
    for (auto& [type, ref] : _listAds)
        if (type == t) return ref.get();
    return nullptr;
}

std::vector<AdsType> AdsController2::registered() const {
    std::vector<AdsType> out;
    for (auto& [type, ref] : _listAds)
        if (ref) out.push_back(type);
    return out;
}

bool AdsController2::online() const {
    // Without the facade nothing has found the device offline.
    return !BaseZandro::Instance || BaseZandro::Instance->isHaveInternet;
}

// Numbers without a case, such as 0, 1 or 7, give Admob.
AdsType AdsController2::typeOfMode(int mode) {
    switch (mode) {
    case 2:
        return AdsType::AdsFAN;
    case 3:
        return AdsType::AdsAdx;
    case 4:
        return AdsType::AdsUnity;
    case 5:
        return AdsType::AdsMOG;
    case 6:
        return AdsType::AdsApplovin;
    default:
        return AdsType::AdsAdmob;
    }
}

void AdsController2::SetIDAds(const IdTable& idConfigAds, int mode) {
    eng::log::info("Set ID Ads");
    // Ids and typeMode are set before the loads: LoadInter picks its client by typeMode, and that
    // client requests its ad with the id. A network missing from the table keeps its present ids.
    for (auto& [type, ref] : _listAds)
        if (auto it = idConfigAds.find(type); it != idConfigAds.end() && ref) ref->SetIdAds(it->second);
    idMode = mode;
    eng::log::info(std::to_string(idMode) + " Starter ID Mode");
    typeMode = typeOfMode(idMode);
    LoadInter();
    LoadRewarded();
}

// --- choosing a network

template <class Enabled>
AdsBase* AdsController2::choose(Enabled enabled, const std::vector<AdsType>& failed, AdsType lastResort) {
    // The last resort is checked against neither the failed list nor enabled. With typeMode AdsMOG
    // and Admob also registered, a failed MOG interstitial can move the choice to Admob; if Admob
    // fails too and no other network is left, Admob is returned again. The result is null only
    // when the last resort has no client.
    if (AdsBase* c = client(typeMode); c && enabled(*c) && !contains(failed, typeMode)) return c;
    for (auto& [type, ref] : _listAds)
        if (ref && enabled(*ref) && !contains(failed, type)) return ref.get();
    return client(lastResort);
}

AdsBase* AdsController2::ChoseAdsBanner() {
    if (AdsBase* c = client(typeMode); c && c->isEnableBanner()) return c;
    return client(AdsType::AdsAdmob);
}

AdsBase* AdsController2::ChoseAdsInter() {
    return choose([](AdsBase& c) { return c.isEnableInter(); }, _listInterFailed, AdsType::AdsAdmob);
}

AdsBase* AdsController2::ChoseAdsRewarded() {
    return choose([](AdsBase& c) { return c.isEnableRewarded(); }, _listRewardFailed, AdsType::AdsUnity);
}

// --- banner

void AdsController2::ShowBanner() {
    if (AdsBase* c = ChoseAdsBanner()) c->ShowBanner();
}

void AdsController2::HideBanner() {
    // The client is chosen anew, not remembered from the show, so this relies on ChoseAdsBanner
    // giving the same answer as it did then.
    if (AdsBase* c = ChoseAdsBanner()) c->HideBanner();
}

// --- interstitial

void AdsController2::LoadInter() {
    if (isLoadedInter || isLoadingInter || !online()) return;
    // Set before the client is asked, so that a callback arriving inside the call can clear it for
    // good.
    isLoadingInter = true;
    AdsBase* c = ChoseAdsInter();
    if (!c) {
        isLoadingInter = false; // no network can serve: nothing is in flight
        return;
    }
    c->LoadInter();
}

void AdsController2::Callback_Inter_Load_Successed(AdsType adsType) {
    isLoadingInter = false;
    isLoadedInter = true;
    _loadedInter = client(adsType);
    if (isAsyncInter) {
        isAsyncInter = false;
        ShowInter();
    }
}

void AdsController2::Callback_Inter_Load_Failed(AdsType adsType) {
    isLoadingInter = false;
    isLoadedInter = false;
    _listInterFailed.push_back(adsType);
    LoadInter();
}

void AdsController2::ShowInter() {
    if (isLoadedInter && _loadedInter) {
        // Cleared before the client shows: a close reported during the call leads to LoadInter,
        // which returns at once while an ad counts as loaded.
        isLoadedInter = false;
        AdsBase* c = _loadedInter.get();
        c->ShowInter();
        interAds = c->displayText();
        return;
    }
    isLoadedInter = false; // a loaded client that is gone has nothing to show
    nothingToShow(*OnInterstitial_Closed, &AdsController2::isLoadingInter, interAds, &AdsController2::LoadInter);
}

void AdsController2::nothingToShow(AdsEvent& closed, bool AdsController2::*loading, std::string& status,
                                   void (AdsController2::*load)()) {
    closed.raise();
    if (this->*loading) { // read after the event: a handler may have started a load
        status = "loading";
    } else {
        status = "start load";
        (this->*load)();
    }
}

void AdsController2::ShowInterAsync(bool isWait) {
    if (!isWait) {
        isAsyncInter = false;
        return;
    }
    if (isLoadedInter && _loadedInter) {
        isLoadedInter = false;
        isAsyncInter = false;
        _loadedInter->ShowInter();
        return;
    }
    // Unlike ShowInter, this path raises no closed event: the request stays open until a load
    // succeeds, and ShowInterAsync(false) withdraws it.
    isLoadedInter = false;
    if (!isLoadingInter) LoadInter();
    isAsyncInter = true;
}

void AdsController2::Callback_Inter_Closed() {
    OnInterstitial_Closed->raise();
    LoadInter();
}

// --- rewarded video

void AdsController2::LoadRewarded() {
    if (isLoadedReward || isLoadingReward || !online()) return;
    isLoadingReward = true;
    AdsBase* c = ChoseAdsRewarded();
    if (!c) {
        isLoadingReward = false;
        return;
    }
    c->LoadRewarded();
}

void AdsController2::Callback_Rewarded_Loaded(AdsType adsType) {
    isLoadingReward = false;
    isLoadedReward = true;
    _loadedVideo = client(adsType);
    OnRewarded_Loaded->raise();
}

void AdsController2::Callback_Rewarded_LoadFailed(AdsType adsType) {
    isLoadingReward = false;
    isLoadedReward = false;
    _listRewardFailed.push_back(adsType);
    LoadRewarded();
}

bool AdsController2::CheckRewardedUnity() {
    AdsBase* u = client(AdsType::AdsUnity);
    return u && u->isHadRewarded();
}

void AdsController2::ShowRewarded() {
    if (isLoadedReward && _loadedVideo) {
        isLoadedReward = false;
        AdsBase* c = _loadedVideo.get();
        c->ShowRewarded();
        rewardAds = c->displayText();
        return;
    }
    isLoadedReward = false;
    // The Unity client's LoadRewarded is empty because its service keeps a video by itself, so it
    // is polled here before the show is given up.
    if (CheckRewardedUnity()) {
        AdsBase* u = client(AdsType::AdsUnity);
        u->ShowRewarded();
        rewardAds = u->displayText();
        return;
    }
    nothingToShow(*OnRewarded_Closed, &AdsController2::isLoadingReward, rewardAds, &AdsController2::LoadRewarded);
}

void AdsController2::Callback_Rewarded_Rewarded() { OnRewarded_Rewarded->raise(); }
// No load starts here, unlike after an interstitial; the mobile-ads clients begin the next one
// themselves after this call.
void AdsController2::Callback_Rewarded_Closed() { OnRewarded_Closed->raise(); }

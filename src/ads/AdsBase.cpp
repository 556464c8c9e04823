/*
 * Helpers shared by the ad clients: a diagnostic name, taking over configured ids, and the check
 * that opens a show.
 */
#include "AdsBase.h"

#include "engine/Log.h"

std::string AdsBase::displayText() const { return name() + " (" + typeName() + ")"; }

void AdsBase::takeIds(const std::map<AdsIDType, std::string>& ids) {
    auto take = [&](bool enabled, AdsIDType t, std::string& into) {
        if (!enabled) return;
        if (auto it = ids.find(t); it != ids.end()) into = it->second;
    };
    take(isEnableBanner(), AdsIDType::Banner, idBanner);
    take(isEnableInter(), AdsIDType::Inter, idInter);
    take(isEnableRewarded(), AdsIDType::Reward, idRewarded);
}

// load points to a virtual method, so the derived client's override runs. The refused show is not
// queued.
bool AdsBase::readyToShow(bool loaded, bool loading, const std::string& falseLine, void (AdsBase::*load)()) {
    if (loaded) return true;
    if (loading) {
        eng::log::info(falseLine + " (loading)");
    } else {
        eng::log::info(falseLine + " (reload)");
        (this->*load)();
    }
    return false;
}

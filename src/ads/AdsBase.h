#pragma once
// An ad-network client: loads and shows its network's formats and reports to the controller.
#include "core/AdsTypes.h"
#include "engine/Component.h"

#include <map>
#include <string>

class AdsBase : public eng::Component {
  public:
    bool isReLoadInter = false;     // a failed interstitial load was already retried by the client
    bool isLoadingInter = false;    // an interstitial load is in flight
    bool isLoadedInter = false;     // an interstitial is ready to show
    bool isReLoadRewarded = false;  // same as isReLoadInter, for rewarded video
    bool isLoadingRewarded = false; // a rewarded-video load is in flight
    bool isLoadedRewarded = false;  // a rewarded video is ready to show
    std::string idBanner, idInter, idRewarded;

    virtual void ShowBanner() = 0;
    virtual void HideBanner() = 0;
    virtual void LoadInter() = 0;
    virtual void ShowInter() = 0;
    virtual void LoadRewarded() = 0;
    virtual void ShowRewarded() = 0;
    virtual bool isEnableBanner() = 0;
    virtual bool isEnableInter() = 0;
    virtual bool isEnableRewarded() = 0;
    virtual void SetIdAds(const std::map<AdsIDType, std::string>& ids) = 0;
    virtual bool isHadRewarded() { return isLoadedRewarded; }

    // Names the client in diagnostics: its object's name and its type.
    std::string displayText() const;

  protected:
    // The common start of a show: with nothing loaded, logs "<falseLine> (loading)", or "<falseLine>
    // (reload)" and starts `load`, and answers false.
    bool readyToShow(bool loaded, bool loading, const std::string& falseLine, void (AdsBase::*load)());
    // Takes the ids of the enabled formats; a format missing from ids keeps its id.
    void takeIds(const std::map<AdsIDType, std::string>& ids);
};

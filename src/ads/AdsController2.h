#pragma once
// The ad mediation point: picks the network for each format, keeps at most one interstitial and one
// rewarded video ready, fails over to the next network, and reports closes and rewards.
#include "AdsBase.h"
#include "AdsEvent.h"
#include "AdsRegistryPair.h"
#include "core/MonoSingleton.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

class AdsController2 : public MonoSingleton<AdsController2> {
  public:
    using IdTable = std::map<AdsType, std::map<AdsIDType, std::string>>;

    // Each engine has its own test device and events.
    inline static eng::PerEngine<std::string> idDeviceTest; // test device added to every ad request
    int idMode = 0;
    AdsType typeMode = AdsType::AdsAdmob;

    inline static eng::PerEngine<AdsEvent> OnInterstitial_Closed; // closed, or a show found nothing to show
    inline static eng::PerEngine<AdsEvent> OnRewarded_Loaded;
    inline static eng::PerEngine<AdsEvent> OnRewarded_Closed; // closed, or a show found nothing to show
    inline static eng::PerEngine<AdsEvent> OnRewarded_Rewarded;

    std::vector<AdsRegistryPair> _adsRegister; // scene data; its order is the order networks are tried
    bool isLoadingInter = false;
    bool isLoadedInter = false;
    std::vector<AdsType> _listInterFailed; // only grows
    bool isLoadingReward = false;
    bool isLoadedReward = false;
    std::vector<AdsType> _listRewardFailed; // only grows
    bool isAsyncInter = false;               // a show waits for the next interstitial load
    std::string interAds, rewardAds;         // what the last show request did (diagnostics)

    void start() override;

    void SetIDAds(const IdTable& idConfigAds, int idMode);

    void ShowBanner();
    void HideBanner();
    void LoadInter();
    void ShowInter();
    void ShowInterAsync(bool isWait);
    void LoadRewarded();
    void ShowRewarded();
    bool CheckRewardedUnity();

    void Callback_Inter_Load_Successed(AdsType adsType);
    void Callback_Inter_Load_Failed(AdsType adsType);
    void Callback_Inter_Closed();
    void Callback_Rewarded_Loaded(AdsType adsType);
    void Callback_Rewarded_LoadFailed(AdsType adsType);
    void Callback_Rewarded_Rewarded();
    void Callback_Rewarded_Closed();

    AdsBase* ChoseAdsBanner();
    AdsBase* ChoseAdsInter();
    AdsBase* ChoseAdsRewarded();

    // The registered client of a network (nullptr when none or gone).
    AdsBase* client(AdsType t) const;
    // Registered networks, in registration order.
    std::vector<AdsType> registered() const;
    AdsBase* loadedInter() const { return _loadedInter.get(); }
    AdsBase* loadedVideo() const { return _loadedVideo.get(); }
    // The preferred network of a configuration number.
    static AdsType typeOfMode(int idMode);

    // Screens may bind these to buttons.
    static void describe(eng::Describe<AdsController2>& d) {
        d.field("_adsRegister", &AdsController2::_adsRegister)
            .method("ShowBanner", &AdsController2::ShowBanner)
            .method("HideBanner", &AdsController2::HideBanner)
            .method("ShowInter", &AdsController2::ShowInter)
            .method("ShowRewarded", &AdsController2::ShowRewarded);
    }

  private:
    bool online() const;
    // A show that finds nothing loaded: the closed event at once, then a load unless one runs.
    void nothingToShow(AdsEvent& closed, bool AdsController2::*loading, std::string& status,
                       void (AdsController2::*load)());
    template <class Enabled>
    AdsBase* choose(Enabled enabled, const std::vector<AdsType>& failed, AdsType lastResort);

    std::vector<std::pair<AdsType, eng::Ref<AdsBase>>> _listAds; // in registration order
    eng::Ref<AdsBase> _loadedInter;
    eng::Ref<AdsBase> _loadedVideo;
};

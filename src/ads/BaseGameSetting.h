#pragma once
// The build's default ad ids and the score service's settings. The values live in the settings file
// ("ads.ids.<network>.<banner|inter|reward>", "scoreService.baseUrl"), never in code.
#include <string>

class BaseGameSetting {
  public:
    static std::string idAdmobBanner();
    static std::string idAdmobInterstitial();
    static std::string idAdmobRewarded();
    static std::string idAdxBanner();
    static std::string idAdxInterstitial();
    static std::string idAdxRewarded();
    static std::string idMOGBanner();
    static std::string idMOGInterstitial();
    static std::string idMOGRewarded();
    static std::string ApplovinKey();
    static std::string idFANInterstitial();

    static std::string _urlServer();
};

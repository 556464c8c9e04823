/*
 * Looks up default ad ids and the score service's base address in the settings. Nothing is cached,
 * so each call reads the current value.
 */
#include "BaseGameSetting.h"

#include "engine/Settings.h"

namespace {
// Joins the settings key from its parts: id("mog", "reward") reads "ads.ids.mog.reward". The parts
// must match the key names that AdsSettingsConfig uses, or the two will read different entries.
std::string id(const char* network, const char* format) {
    return eng::Settings::get().getString(std::string("ads.ids.") + network + "." + format);
}
} // namespace

std::string BaseGameSetting::idAdmobBanner() { return id("admob", "banner"); }
std::string BaseGameSetting::idAdmobInterstitial() { return id("admob", "inter"); }
std::string BaseGameSetting::idAdmobRewarded() { return id("admob", "reward"); }
std::string BaseGameSetting::idAdxBanner() { return id("adx", "banner"); }
std::string BaseGameSetting::idAdxInterstitial() { return id("adx", "inter"); }
std::string BaseGameSetting::idAdxRewarded() { return id("adx", "reward"); }
std::string BaseGameSetting::idMOGBanner() { return id("mog", "banner"); }
std::string BaseGameSetting::idMOGInterstitial() { return id("mog", "inter"); }
std::string BaseGameSetting::idMOGRewarded() { return id("mog", "reward"); }
std::string BaseGameSetting::ApplovinKey() { return id("applovin", "banner"); }
std::string BaseGameSetting::idFANInterstitial() { return id("fan", "inter"); }
std::string BaseGameSetting::_urlServer() { return eng::Settings::get().getString("scoreService.baseUrl"); }

// Desktop implementation of the cross-promotion plugin class "brixtel.CrossAdsNative": it logs what
// it is asked to do; whether a promotion is available is the setting "crossAds.available".
#include "AndroidBridge.h"

#include "engine/Log.h"
#include "engine/Settings.h"

namespace {

android::StaticMethod withActivity(const char* what) {
    return [what](const android::Args& args) {
        const bool activity = args.size() == 1 && args[0].className == android::currentActivity().className;
        eng::log::info(std::string("[cross ads] ") + what + (activity ? "" : " (no activity given)"));
        return false;
    };
}

const bool registered = [] {
    android::ClassDef def;
    def.statics["LoadAndShow"] = withActivity("LoadAndShow");
    def.statics["Load"] = withActivity("Load");
    def.statics["Show"] = withActivity("Show");
    def.statics["isHaveAds"] = [](const android::Args&) {
        bool have = eng::Settings::get().getBool("crossAds.available", true);
        eng::log::info(std::string("[cross ads] isHaveAds ") + (have ? "true" : "false"));
        return have;
    };
    android::registerClass("brixtel.CrossAdsNative", std::move(def));
    return true;
}();

} // namespace

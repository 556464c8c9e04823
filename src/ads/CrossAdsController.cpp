/*
 * Forwards cross-promotion calls to the plugin class. The three actions share one helper that
 * passes the current activity, while the availability check passes no argument and returns the
 * plugin's answer.
 */
#include "CrossAdsController.h"

namespace {
void callWithActivity(const char* method) {
    android::AndroidJavaObject plugin(CrossAdsController::kPluginClass);
    plugin.CallStatic(method, {CrossAdsController::currentActivity()});
}
} // namespace

android::JavaObject CrossAdsController::currentActivity() { return android::currentActivity(); }

void CrossAdsController::LoadAndShow() { callWithActivity("LoadAndShow"); }
void CrossAdsController::Load() { callWithActivity("Load"); }
void CrossAdsController::Show() { callWithActivity("Show"); }

bool CrossAdsController::isHaveAds() {
    android::AndroidJavaObject plugin(kPluginClass);
    return plugin.CallStaticBool("isHaveAds");
}

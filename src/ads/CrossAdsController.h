#pragma once
// Forwards to the cross-promotion plugin class "brixtel.CrossAdsNative" through the Android class
// bridge: a fresh plugin object before every call, the current activity as the one argument.
#include "platform/AndroidBridge.h"

class CrossAdsController {
  public:
    static constexpr const char* kPluginClass = "brixtel.CrossAdsNative";

    static android::JavaObject currentActivity();

    static void LoadAndShow();
    static void Load();
    static void Show();
    // True when the plugin has a promotion available.
    static bool isHaveAds();
};

#pragma once
// Hands the mediation controller the ad-unit ids and the preferred network of the settings file
// ("ads.ids.<network>.<banner|inter|reward>", "ads.idMode") once it has registered its clients: the
// configuration of a scene that runs without the first scene (a test level that carries the services).
#include "AdsController2.h"
#include "engine/Data.h"

class AdsSettingsConfig : public eng::Component {
  public:
    eng::Ref<AdsController2> controller; // scene data; the singleton when empty

    void start() override;
    // The id table of the settings.
    static AdsController2::IdTable idsFromSettings();

    static void describe(eng::Describe<AdsSettingsConfig>& d) { d.field("controller", &AdsSettingsConfig::controller); }
};

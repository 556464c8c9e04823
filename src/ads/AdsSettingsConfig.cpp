/*
 * Builds a table of ad-unit ids from the settings and hands it, with the id mode, to the mediation
 * controller. The work waits one frame after start(), because the controller must have registered
 * its clients first.
 */
#include "AdsSettingsConfig.h"

#include "engine/Settings.h"

QUIVER_COMPONENT(AdsSettingsConfig)

namespace {
const std::pair<const char*, AdsType> kNetworks[] = {{"admob", AdsType::AdsAdmob}, {"fan", AdsType::AdsFAN},
                                                     {"adx", AdsType::AdsAdx},     {"unity", AdsType::AdsUnity},
                                                     {"mog", AdsType::AdsMOG},     {"applovin", AdsType::AdsApplovin}};
const std::pair<const char*, AdsIDType> kFormats[] = {
    {"banner", AdsIDType::Banner}, {"inter", AdsIDType::Inter}, {"reward", AdsIDType::Reward}};
} // namespace

AdsController2::IdTable AdsSettingsConfig::idsFromSettings() {
    AdsController2::IdTable table;
    const auto& s = eng::Settings::get();
    // Tries each network with each format, for example "ads.ids.mog.inter". A missing or
    // non-string value adds nothing, so a network without ids gets no row at all.
    for (auto& [key, type] : kNetworks)
        for (auto& [format, idType] : kFormats)
            if (auto* v = s.find(std::string("ads.ids.") + key + "." + format); v && v->is_string())
                table[type][idType] = v->get<std::string>();
    return table;
}

void AdsSettingsConfig::start() {
    // Runs after the controller's own start, which registers the clients.
    startRoutine([](AdsSettingsConfig* self) -> eng::Routine {
        // The component comes in as a parameter, not a capture: the coroutine keeps its parameters
        // across this wait, while the temporary lambda and its captures are gone by then.
        co_await eng::nextFrame();
        AdsController2* c = self->controller ? self->controller.get() : AdsController2::Instance;
        if (c) c->SetIDAds(idsFromSettings(), eng::Settings::get().getInt("ads.idMode", 1));
    }(this));
}

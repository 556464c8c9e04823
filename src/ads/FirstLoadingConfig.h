#pragma once
// The first scene's loader: restores the cached ads configuration (or the built-in defaults), asks
// the score service for the current one, merges the reply, caches it and hands it to the mediation
// controller and the facade, while a progress bar fills; it opens "MainMenu" once its time is up,
// whether or not a reply came (without one, the cached or default tables are handed over then).
#include "AdsController2.h"
#include "BaseZandro.h"
#include "core/MonoSingleton.h"
#include "engine/Data.h"
#include "engine/ui/Image.h"

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>
#include <string>

class FirstLoadingConfig : public MonoSingleton<FirstLoadingConfig> {
  public:
    static constexpr const char* ConfigShowRateAds = "AdsConfigShowRate.dat";
    static constexpr const char* ConfigIdAds = "AdsConfigIDAds.dat";
    static constexpr size_t _validLengthAdmob = 38;
    static constexpr size_t _validLengthAdAdx = 32;
    static constexpr const char* keybanner = "banner";
    static constexpr const char* keyInter = "interstitial";
    static constexpr const char* keyReward = "reward";

    std::shared_ptr<ShowRateTable> _showRateAds = std::make_shared<ShowRateTable>();
    AdsController2::IdTable _idConfigAds;
    int idAdsActive = 0;
    eng::Ref<eng::Image> _imgFillRate;
    float _maxTimeLoad = 5.0f;
    float _timeCount = 0;
    bool callTransfer = false;

    void start() override;
    void lateUpdate() override;

    void CompleteLoadConfig();
    void OnInterstitiallClose() { CompleteLoadConfig(); }
    // The configuration reply, or nullopt when the request failed; hands both tables over afterwards.
    void OnConfigReply(const std::optional<std::string>& data);
    // Merges a reply into the tables and caches them; false (tables untouched, one log line) when the
    // reply is not an object of the expected shape.
    bool ReadDataConfig(const std::string& data);
    void GenerateDefaultIDs();
    void GenerateDefaultShowRate();
    // True once the reply was handled (and the tables handed over).
    bool replyHandled() const { return replyHandled_; }

    static void describe(eng::Describe<FirstLoadingConfig>& d) {
        d.field("idAdsActive", &FirstLoadingConfig::idAdsActive)
            .field("_imgFillRate", &FirstLoadingConfig::_imgFillRate)
            .field("_maxTimeLoad", &FirstLoadingConfig::_maxTimeLoad, 0.0, 3600.0)
            .method("CompleteLoadConfig", &FirstLoadingConfig::CompleteLoadConfig)
            .method("OnInterstitiallClose", &FirstLoadingConfig::OnInterstitiallClose);
    }

  private:
    void handOver();
    void ReadIdAds(const nlohmann::json& node, AdsType type);
    void ReadRate(const nlohmann::json& node, const char* key, AdsNameSpace placement, int defaultValue);
    bool replyHandled_ = false;
};

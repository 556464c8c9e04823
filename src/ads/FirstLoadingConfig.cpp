/*
 * Builds a table of ad ids and a table of show rates in layers: cached or default values first,
 * then the fields of a service reply. The start step fills the tables before launching the
 * request; OnConfigReply passes the answer to ReadDataConfig and shares the result through
 * handOver. Meanwhile lateUpdate counts the time, and CompleteLoadConfig leaves the scene, calling
 * handOver itself if no reply was handled. shapeError checks a reply as a whole before a value is
 * taken from it, and the reading helpers convert and dereference on the strength of that check.
 */
#include "FirstLoadingConfig.h"

#include "BaseGameSetting.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "online/HTTPControllerScript.h"
#include "AdsCacheCodec.h"
#include "storage/CacheUtil.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

QUIVER_COMPONENT(FirstLoadingConfig)

using nlohmann::json;

namespace {

const std::pair<const char*, AdsType> kNetworks[] = {{"admob", AdsType::AdsAdmob},
                                                     {"adx", AdsType::AdsAdx},
                                                     {"mog", AdsType::AdsMOG},
                                                     {"applovin", AdsType::AdsApplovin}};
// Both shapeError and ReadIdAds walk this table, so a format is known to be a text before it is
// read.
const std::pair<const char*, AdsIDType> kFormats[] = {{FirstLoadingConfig::keybanner, AdsIDType::Banner},
                                                      {FirstLoadingConfig::keyInter, AdsIDType::Inter},
                                                      {FirstLoadingConfig::keyReward, AdsIDType::Reward}};
// shapeError and ReadDataConfig share this table too. A placement added here also belongs in
// GenerateDefaultShowRate, or it has no default rate.
const std::pair<const char*, AdsNameSpace> kRates[] = {
    {"cbanner", AdsNameSpace::Banner},       {"cfirstload", AdsNameSpace::FirstLoading},
    {"cstartgame", AdsNameSpace::StartGame}, {"cendgame", AdsNameSpace::EndGame},
    {"cgift", AdsNameSpace::Gift},           {"cgift2", AdsNameSpace::DoubleGift},
    {"chomeback", AdsNameSpace::HomeBack}};

// A JSON null counts as absent, which keeps it away from the type checks and conversions below.
bool present(const json& node, const char* key) {
    auto it = node.find(key);
    return it != node.end() && !it->is_null();
}

// A whole number the way the reply's numbers are read: a number, or a text holding one; a fraction
// is cut toward zero. Nothing when it is neither, or does not fit an int.
std::optional<int> wholeNumber(const json& v) {
    double d = 0;
    if (v.is_number_integer() || v.is_number_unsigned()) {
        // The library reports unsigned values as integers too, so large ones must be refused
        // before the signed read: 18446744073709551615 would become -1 there and pass the range
        // test.
        if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int>::max()))
            return std::nullopt;
        if (v.is_number_integer()) {
            int64_t i = v.get<int64_t>();
            if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) return std::nullopt;
            return static_cast<int>(i);
        }
        return static_cast<int>(v.get<uint64_t>());
    }
    if (v.is_number_float()) {
        d = v.get<double>();
    } else if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        // strtod converts nothing in an empty text and leaves end at its start, which the
        // full-length test below would accept as 0.
        if (s.empty() || s.size() > 64) return std::nullopt;
        char* end = nullptr;
        d = std::strtod(s.c_str(), &end);
        // The whole text must be consumed: "12.9" goes on and ends as 12, while "12abc" is
        // refused.
        if (end != s.c_str() + s.size()) return std::nullopt;
    } else {
        return std::nullopt;
    }
    // strtod also accepts "inf" and "nan" and overflows to infinity on "1e999"; converting those
    // to int would be undefined.
    if (!std::isfinite(d)) return std::nullopt;
    d = std::trunc(d);
    if (d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(d);
}

// Why the reply cannot be used ("" when it can): it must be an object, each network an object of
// texts, "config" an object of numbers and "active" a number. A reply that fails is not applied at all.
std::string shapeError(const json& doc) {
    if (!doc.is_object()) return "not a JSON object";
    for (auto& [key, type] : kNetworks) {
        if (!present(doc, key)) continue;
        const json& node = doc.at(key);
        if (!node.is_object()) return std::string("\"") + key + "\" is not an object";
        for (auto& [format, idType] : kFormats)
            if (present(node, format) && !node.at(format).is_string())
                return std::string("\"") + key + "." + format + "\" is not a text";
    }
    if (present(doc, "config")) {
        const json& node = doc.at("config");
        if (!node.is_object()) return "\"config\" is not an object";
        for (auto& [key, placement] : kRates)
            if (present(node, key) && !wholeNumber(node.at(key)))
                return std::string("\"config.") + key + "\" is not a number";
    }
    if (present(doc, "active") && !wholeNumber(doc.at("active"))) return "\"active\" is not a number";
    return "";
}

} // namespace

void FirstLoadingConfig::start() {
    auto rates = CacheUtil<ShowRateTable>::Load(ConfigShowRateAds);
    if (rates && !rates->empty()) {
        *_showRateAds = std::move(*rates);
        eng::log::info("Show rates from the cache");
    } else {
        GenerateDefaultShowRate();
        eng::log::info("Default show rates");
    }
    auto ids = CacheUtil<AdsController2::IdTable>::Load(ConfigIdAds);
    // A cached table is taken whole: a network it lacks is not filled in from the defaults.
    if (ids && !ids->empty()) {
        _idConfigAds = std::move(*ids);
        eng::log::info("Ad ids from the cache");
    } else {
        GenerateDefaultIDs();
        eng::log::info("Default ad ids");
    }
    // Requested last, so the tables already hold values for the reply to be merged into.
    startRoutine(HTTPControllerScript::GetAdsConfigNew(
        {this, [this](std::optional<std::string> data) { OnConfigReply(data); }}));
}

void FirstLoadingConfig::lateUpdate() {
    // At 2.5 of 5 seconds the bar stands at 0.5; a limit of 0 shows it full instead of dividing by
    // zero. An early reply does not shorten the wait. Past the limit CompleteLoadConfig may be
    // called on several frames, which its callTransfer flag allows for.
    _timeCount += eng::Time::deltaTime();
    if (_timeCount > _maxTimeLoad)
        CompleteLoadConfig();
    else if (_imgFillRate)
        _imgFillRate->setFillAmount(_maxTimeLoad > 0 ? _timeCount / _maxTimeLoad : 1.0f);
}

void FirstLoadingConfig::CompleteLoadConfig() {
    // The timer and OnInterstitiallClose both lead here; the first call wins, so the scene change
    // is requested once.
    if (callTransfer) return;
    callTransfer = true;
    char at[32];
    std::snprintf(at, sizeof at, "%.3f", _timeCount);
    eng::log::info(std::string("Open MainMenu after ") + at + " s");
    // The request dies with this scene: without a reply by now, the services get the tables there are,
    // so adverts still preload and follow the cached (or default) rates for this run.
    if (!replyHandled_) {
        eng::log::info("Config not in time: the cached or default tables apply");
        handOver();
    }
    eng::Engine::get().loadScene("MainMenu");
}

void FirstLoadingConfig::OnConfigReply(const std::optional<std::string>& data) {
    // Four characters or fewer, such as "null" or "{}", cannot carry any settings.
    if (!data || data->size() <= 4)
        eng::log::info("No config");
    else
        ReadDataConfig(*data);
    // Set even after a failed or refused reply: the tables then still hold the cached or default
    // values and are handed over just the same.
    replyHandled_ = true;
    handOver();
}

void FirstLoadingConfig::handOver() {
    if (AdsController2* c = AdsController2::Instance) c->SetIDAds(_idConfigAds, idAdsActive);
    // The facade gets the same shared table, not a copy, so a later change made here shows there
    // as well.
    if (BaseZandro* bz = BaseZandro::Instance) bz->SetShowRate(_showRateAds);
}

bool FirstLoadingConfig::ReadDataConfig(const std::string& data) {
    // With exceptions switched off, bad JSON comes back as a discarded value; testing for it first
    // lets the log tell it from a wrong shape.
    json doc = json::parse(data, nullptr, false);
    std::string why = doc.is_discarded() ? "not JSON" : shapeError(doc);
    if (!why.empty()) {
        eng::log::warn("Config reply not used (" + why + "); keeping the cached or default tables");
        return false;
    }
    for (auto& [key, type] : kNetworks)
        if (present(doc, key)) ReadIdAds(doc.at(key), type);
    CacheUtil<AdsController2::IdTable>::Save(_idConfigAds, ConfigIdAds);
    // Inside a "config" object, a rate left out goes back to 100 instead of keeping its cached
    // value: {"cgift": 30} sets Gift to 30 and the other placements of kRates to 100. Without the
    // object the whole table stays as it was.
    if (present(doc, "config")) {
        for (auto& [key, placement] : kRates)
            ReadRate(doc.at("config"), key, placement, 100);
        CacheUtil<ShowRateTable>::Save(*_showRateAds, ConfigShowRateAds);
    }
    // The dereference relies on shapeError having converted the same value already. Unlike the two
    // tables, this number is not cached.
    if (present(doc, "active")) idAdsActive = *wholeNumber(doc.at("active"));
    return true;
}

void FirstLoadingConfig::ReadIdAds(const json& node, AdsType type) {
    // Covers just the networks with a required id length. The lookup below throws for any other
    // pair, so a network given a length needs its entries here.
    static const std::map<std::pair<AdsType, AdsIDType>, const char*> kInvalid = {
        {{AdsType::AdsAdmob, AdsIDType::Banner}, "Invalid Id admob banner: "},
        {{AdsType::AdsAdmob, AdsIDType::Inter}, "Invalid Id admob inter: "},
        {{AdsType::AdsAdmob, AdsIDType::Reward}, "Invalid Id admob reward: "},
        {{AdsType::AdsAdx, AdsIDType::Banner}, "Invalid Id Adx banner: "},
        {{AdsType::AdsAdx, AdsIDType::Inter}, "Invalid Id Adx inter: "},
        {{AdsType::AdsAdx, AdsIDType::Reward}, "Invalid Id Adx reward: "}};
    std::map<AdsIDType, std::string> ids;
    // Starting from the ids already held lets a format that is missing or refused keep its old id.
    if (auto it = _idConfigAds.find(type); it != _idConfigAds.end()) ids = it->second;
    for (auto& [key, format] : kFormats) {
        if (!present(node, key)) continue;
        std::string text = node.at(key).get<std::string>();
        if (text == "null") continue;
        // Backslashes must go before the length test: a 38-character admob id with one extra
        // backslash would count 39 and be refused.
        std::erase(text, '\\');
        // 0 means that no length is required.
        size_t required = type == AdsType::AdsAdmob ? _validLengthAdmob : type == AdsType::AdsAdx ? _validLengthAdAdx : 0;
        if (required && text.size() != required) {
            eng::log::info(kInvalid.at({type, format}) + text);
            continue;
        }
        ids[format] = std::move(text);
    }
    _idConfigAds[type] = std::move(ids);
}

void FirstLoadingConfig::ReadRate(const json& node, const char* key, AdsNameSpace placement, int defaultValue) {
    (*_showRateAds)[placement] = present(node, key) ? *wholeNumber(node.at(key)) : defaultValue;
}

void FirstLoadingConfig::GenerateDefaultShowRate() {
    // A rate of 100 passes each roll of 0..99, so by default no placement is held back.
    for (AdsNameSpace p : {AdsNameSpace::Banner, AdsNameSpace::FirstLoading, AdsNameSpace::StartGame,
                           AdsNameSpace::EndGame, AdsNameSpace::Gift, AdsNameSpace::DoubleGift, AdsNameSpace::HomeBack})
        (*_showRateAds)[p] = 100;
}

void FirstLoadingConfig::GenerateDefaultIDs() {
    using S = BaseGameSetting;
    _idConfigAds[AdsType::AdsAdmob] = {{AdsIDType::Banner, S::idAdmobBanner()},
                                       {AdsIDType::Inter, S::idAdmobInterstitial()},
                                       {AdsIDType::Reward, S::idAdmobRewarded()}};
    _idConfigAds[AdsType::AdsAdx] = {{AdsIDType::Banner, S::idAdxBanner()},
                                     {AdsIDType::Inter, S::idAdxInterstitial()},
                                     {AdsIDType::Reward, S::idAdxRewarded()}};
    _idConfigAds[AdsType::AdsMOG] = {{AdsIDType::Banner, S::idMOGBanner()},
                                     {AdsIDType::Inter, S::idMOGInterstitial()},
                                     {AdsIDType::Reward, S::idMOGRewarded()}};
    _idConfigAds[AdsType::AdsApplovin] = {{AdsIDType::Banner, S::ApplovinKey()}};
    // This network is not in kNetworks, so a reply cannot change it: its id comes from here or
    // from the cache.
    _idConfigAds[AdsType::AdsFAN] = {{AdsIDType::Inter, S::idFANInterstitial()}};
}

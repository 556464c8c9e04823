// The first scene's ads configuration: cached or default tables, the reply merged with its length
// tests, what is cached, and the hand-over to the mediation controller and the facade.
#include "AdsFixture.h"
#include "ads/AdsCacheCodec.h"
#include "ads/FirstLoadingConfig.h"
#include "online/HTTPControllerScript.h"
#include "storage/CacheUtil.h"

#include <fstream>
#include <utility>

using namespace eng;

namespace {

using IdTable = AdsController2::IdTable;
// Tests the loader that the first scene runs: it takes its two tables, network ids and show rates,
// from the cache or the defaults, merges the service's reply into them, and hands the ids to the
// controller and the rates to the facade. Most tests call makeScene() first and then feed a reply
// to ReadDataConfig(), which merges and caches, or to OnConfigReply(), which also hands over. A
// missing or refused reply still ends in a hand-over, with the tables as they stand. Sample ids
// one character apart test the length rule: 32 passes for Adx, 33 does not.
const std::string kAdmob38 = "ca-app-pub-0000000000000000/1111111111"; // 38
const std::string kAdx32 = "/00000000000/11111111/2222222222";         // 32
const std::string kAdx33 = "/00000000000/11111111/22222222222";        // 33, the form of the defaults

struct Config : test::AdsFixture {
    FirstLoadingConfig* cfg = nullptr;
    BaseZandro* bz = nullptr;

    // Facade, controller over fake clients and the loader, as the first scene holds them; the first
    // frame runs their start (the request fails at once: no service address).
    void makeScene(bool runStart = true) {
        // These defaults must be in place before the loader's start runs. The reward id of FAN is
        // there to be ignored, and applovin has an id but no client.
        configure({{"ids",
                    {{"admob", {{"banner", "def-admob-b"}, {"inter", "def-admob-i"}, {"reward", "def-admob-r"}}},
                     {"adx", {{"banner", kAdx33}, {"inter", kAdx33}, {"reward", kAdx33}}},
                     {"mog", {{"banner", "def-mog-b"}, {"inter", "def-mog-i"}, {"reward", "def-mog-r"}}},
                     {"applovin", {{"banner", "def-applovin"}}},
                     {"fan", {{"inter", "def-fan-i"}, {"reward", "not-a-default"}}}}}});
        bz = client<BaseZandro>("Services");
        over({AdsType::AdsAdmob, AdsType::AdsAdx, AdsType::AdsMOG, AdsType::AdsFAN});
        cfg = engine->createObject("Loading")->addComponent<FirstLoadingConfig>();
        if (runStart) seconds(0.1);
    }
    bool cached(const char* file) const { return std::filesystem::exists(data + "/" + file); }
    // Missing entries come back as two different markers, so a check can tell an absent network
    // from an absent format, and looking inserts nothing.
    std::string id(AdsType t, AdsIDType f) const {
        auto n = cfg->_idConfigAds.find(t);
        if (n == cfg->_idConfigAds.end()) return "<no network>";
        auto i = n->second.find(f);
        return i == n->second.end() ? "<none>" : i->second;
    }
    int rate(AdsNameSpace p) const { return cfg->_showRateAds->at(p); }
};

const AdsNameSpace kPlacements[] = {AdsNameSpace::Banner,  AdsNameSpace::FirstLoading, AdsNameSpace::StartGame,
                                    AdsNameSpace::EndGame, AdsNameSpace::Gift,         AdsNameSpace::DoubleGift,
                                    AdsNameSpace::HomeBack};

} // namespace

TEST_F(Config, FirstRunWithoutNetworkHandsOverTheDefaultsAndCachesNothing) {
    makeScene();
    EXPECT_EQ(count("No config"), 1);
    EXPECT_EQ(count("Default show rates"), 1);
    EXPECT_EQ(count("Default ad ids"), 1);
    ASSERT_TRUE(cfg->replyHandled());
    EXPECT_EQ(cfg->_showRateAds->size(), 7u); // None has no entry
    for (AdsNameSpace p : kPlacements)
        EXPECT_EQ(rate(p), 100) << toString(p);
    EXPECT_EQ(cfg->_idConfigAds.size(), 5u);
    EXPECT_EQ(id(AdsType::AdsApplovin, AdsIDType::Banner), "def-applovin");
    EXPECT_EQ(id(AdsType::AdsFAN, AdsIDType::Inter), "def-fan-i");
    EXPECT_EQ(id(AdsType::AdsFAN, AdsIDType::Reward), "<none>"); // not a built-in default
    // Handed over: the facade shares the very table, the controller prefers AdMob (mode 0).
    EXPECT_EQ(bz->showRates().get(), cfg->_showRateAds.get());
    EXPECT_EQ(AdsController2::Instance->idMode, 0);
    EXPECT_EQ(AdsController2::Instance->typeMode, AdsType::AdsAdmob);
    EXPECT_EQ(fakes[AdsType::AdsMOG]->ids.at(AdsIDType::Inter), "def-mog-i");
    EXPECT_EQ(count("Set ID Ads"), 1);
    // Defaults are not written to the cache, so the next start without a reply works them out
    // afresh.
    EXPECT_FALSE(cached(FirstLoadingConfig::ConfigIdAds));
    EXPECT_FALSE(cached(FirstLoadingConfig::ConfigShowRateAds));
}

TEST_F(Config, IdsAreMergedWithTheirLengthTestsAndTheIdTableIsCached) {
    makeScene();
    const std::string inter37 = kAdmob38.substr(1);
    // Writing the reply with dump() escapes each backslash, so parsing gives them back and the
    // loader itself must strip them: 35 characters before, 32 after.
    const std::string adxEscaped = "\\/00000000000\\/11111111\\/2222222222"; // 32 once unescaped
    nlohmann::json reply = {
        {"admob", {{"banner", kAdmob38}, {"interstitial", inter37}, {"reward", kAdmob38 + ""}}},
        {"adx", {{"banner", adxEscaped}, {"interstitial", kAdx33}, {"reward", nullptr}}},
        {"mog", {{"banner", "null"}, {"interstitial", ""}, {"reward", "any length"}}},
        {"applovin", {{"banner", "k"}}},
        {"unknown", 1}};
    // A refused id does not fail the reply: the result is true and the other ids are merged.
    EXPECT_TRUE(cfg->ReadDataConfig(reply.dump()));

    EXPECT_EQ(count("Invalid Id admob inter: " + inter37), 1);
    EXPECT_EQ(id(AdsType::AdsAdmob, AdsIDType::Banner), kAdmob38);
    EXPECT_EQ(id(AdsType::AdsAdmob, AdsIDType::Inter), "def-admob-i"); // kept
    EXPECT_EQ(id(AdsType::AdsAdmob, AdsIDType::Reward), kAdmob38);
    EXPECT_EQ(id(AdsType::AdsAdx, AdsIDType::Banner), kAdx32); // backslashes gone before the test
    EXPECT_EQ(count("Invalid Id Adx inter: " + kAdx33), 1);
    EXPECT_EQ(id(AdsType::AdsAdx, AdsIDType::Inter), kAdx33);  // the 33-character default stays
    EXPECT_EQ(id(AdsType::AdsAdx, AdsIDType::Reward), kAdx33); // null: absent
    EXPECT_EQ(id(AdsType::AdsMOG, AdsIDType::Banner), "def-mog-b"); // "null" changes nothing
    EXPECT_EQ(id(AdsType::AdsMOG, AdsIDType::Inter), "");           // no length test for MOG
    EXPECT_EQ(id(AdsType::AdsMOG, AdsIDType::Reward), "any length");
    EXPECT_EQ(id(AdsType::AdsApplovin, AdsIDType::Banner), "k");
    EXPECT_EQ(cfg->idAdsActive, 0); // no "active": unchanged

    auto saved = CacheUtil<IdTable>::Load(FirstLoadingConfig::ConfigIdAds);
    ASSERT_TRUE(saved);
    // The saved table is the merged one, including the defaults that the reply did not replace.
    EXPECT_EQ(*saved, cfg->_idConfigAds);
    EXPECT_FALSE(cached(FirstLoadingConfig::ConfigShowRateAds)); // no "config" object
}

TEST_F(Config, ANetworkObjectWithoutAcceptedIdsStillLeavesItsMap) {
    makeScene();
    // Removing the entry makes the network unknown to the table, so the map found below can only
    // come from the reply.
    cfg->_idConfigAds.erase(AdsType::AdsMOG);
    EXPECT_TRUE(cfg->ReadDataConfig(R"({"mog": {"banner": "null"}, "admob": {}})"));
    ASSERT_TRUE(cfg->_idConfigAds.count(AdsType::AdsMOG));
    EXPECT_TRUE(cfg->_idConfigAds.at(AdsType::AdsMOG).empty());
    EXPECT_EQ(id(AdsType::AdsAdmob, AdsIDType::Banner), "def-admob-b");
    EXPECT_TRUE(cached(FirstLoadingConfig::ConfigIdAds)); // parsed: saved even with nothing new
}

TEST_F(Config, AConfigObjectReplacesAllSevenRatesAndIsCached) {
    makeScene();
    struct Case {
        const char* config;
        ShowRateTable changed; // every other placement becomes 100
    } cases[] = {
        {R"({"cendgame": 30})", {{AdsNameSpace::EndGame, 30}}},
        {R"({"cgift": "45.9"})", {{AdsNameSpace::Gift, 45}}}, // a text holding a number; cut toward zero
        {R"({"chomeback": -7.8})", {{AdsNameSpace::HomeBack, -7}}},
        {R"({"cbanner": 0, "cfirstload": 55, "cgift2": null})",
         {{AdsNameSpace::Banner, 0}, {AdsNameSpace::FirstLoading, 55}}},
    };
    for (auto& c : cases) {
        // Every rate starts at 1, a value that no case gives, so a placement left untouched would
        // show as 1 and not as the expected 100.
        for (AdsNameSpace p : kPlacements)
            (*cfg->_showRateAds)[p] = 1; // a missing key resets to 100
        ASSERT_TRUE(cfg->ReadDataConfig(std::string(R"({"config": )") + c.config + "}")) << c.config;
        // For a config with only cendgame at 30, EndGame must be 30 and the other six 100; a key
        // that is null, like cgift2, counts as missing.
        for (AdsNameSpace p : kPlacements)
            EXPECT_EQ(rate(p), c.changed.count(p) ? c.changed.at(p) : 100) << c.config << " " << toString(p);
        auto saved = CacheUtil<ShowRateTable>::Load(FirstLoadingConfig::ConfigShowRateAds);
        ASSERT_TRUE(saved);
        EXPECT_EQ(*saved, *cfg->_showRateAds) << c.config;
    }
}

TEST_F(Config, TheActiveNetworkNumberIsHandedToTheController) {
    makeScene();
    // The text "5.0" is read as the number 5, and mode 5 is MOG.
    cfg->OnConfigReply(std::string(R"({"active": "5.0"})"));
    EXPECT_EQ(cfg->idAdsActive, 5);
    EXPECT_EQ(AdsController2::Instance->typeMode, AdsType::AdsMOG);
    cfg->OnConfigReply(std::string(R"({"active": null, "x": 1})"));
    EXPECT_EQ(cfg->idAdsActive, 5); // null counts as absent
}

TEST_F(Config, ShortEmptyOrMissingRepliesAreNoConfig) {
    makeScene();
    // The four replies are none at all, an empty text, an empty object and null. Each must still
    // end in a hand-over, or the clients would be left without ids.
    for (std::optional<std::string> reply : {std::optional<std::string>{}, std::optional<std::string>{""},
                                             std::optional<std::string>{"{}"}, std::optional<std::string>{"null"}}) {
        lines.clear();
        cfg->OnConfigReply(reply);
        EXPECT_EQ(count("No config"), 1) << reply.value_or("<none>");
        EXPECT_EQ(count("Set ID Ads"), 1) << "handed over in every case";
    }
    EXPECT_FALSE(cached(FirstLoadingConfig::ConfigIdAds));
}

TEST_F(Config, AReplyOfAnotherShapeLeavesTheTablesAndTheCacheUntouched) {
    makeScene();
    // Each reply breaks in a different way. The one with a valid AdMob id and the rate "often"
    // matters most: the id alone would be accepted, but because of the bad rate after it no part
    // of the reply may reach the tables or the cache.
    const std::string bad[] = {
        "not json at all",
        R"({"admob": {"banner": ")",   // unbalanced
        R"([1, 2, 3, 4])",             // not an object
        R"({"admob": "ca-app-pub"})",  // a network that is not an object
        R"({"mog": {"banner": 12345}})",
        R"({"admob": {"banner": ")" + std::string(kAdmob38) + R"("}, "config": {"cendgame": "often"}})",
        R"({"config": [30, 40]})",
        R"({"config": {"cgift": 1e12}})", // does not fit
        R"({"active": true})",
    };
    // Both are copies, the second of the table and not of its pointer, so a change made by a reply
    // would show against them.
    const IdTable ids = cfg->_idConfigAds;
    const ShowRateTable rates = *cfg->_showRateAds;
    for (const std::string& reply : bad) {
        lines.clear();
        cfg->OnConfigReply(reply);
        int refused = 0;
        // rfind with position 0 tests only the start of the line, because the reason in the
        // brackets differs between replies.
        for (auto& l : lines)
            refused += l.rfind("Config reply not used (", 0) == 0 ? 1 : 0;
        EXPECT_EQ(refused, 1) << reply;
        EXPECT_EQ(count("Set ID Ads"), 1) << reply; // the unchanged tables are still handed over
        EXPECT_EQ(cfg->_idConfigAds, ids) << reply;
        EXPECT_EQ(*cfg->_showRateAds, rates) << reply;
        EXPECT_EQ(cfg->idAdsActive, 0) << reply;
    }
    EXPECT_FALSE(cached(FirstLoadingConfig::ConfigIdAds));
    EXPECT_FALSE(cached(FirstLoadingConfig::ConfigShowRateAds));
}

TEST_F(Config, TheNextStartRestoresTheCachedTables) {
    makeScene();
    ASSERT_TRUE(cfg->ReadDataConfig(R"({"mog": {"interstitial": "cached-mog-i"}, "config": {"cendgame": 30}})"));
    // Only the loader is replaced; the facade and the controller live on, and the new loader must
    // hand them the cached tables.
    engine->destroy(&cfg->gameObject());
    seconds(0.05);
    lines.clear();

    cfg = engine->createObject("Loading2")->addComponent<FirstLoadingConfig>();
    seconds(0.1);
    EXPECT_EQ(count("Show rates from the cache"), 1);
    EXPECT_EQ(count("Ad ids from the cache"), 1);
    EXPECT_EQ(count("No config"), 1);
    EXPECT_EQ(rate(AdsNameSpace::EndGame), 30);
    EXPECT_EQ(fakes[AdsType::AdsMOG]->ids.at(AdsIDType::Inter), "cached-mog-i");
    EXPECT_EQ(bz->showRates()->at(AdsNameSpace::EndGame), 30);
}

TEST_F(Config, ACacheThatIsEmptyOrUnreadableGivesTheDefaults) {
    // Both files must be there before makeScene(), because the loader reads the cache when it
    // starts.
    CacheUtil<ShowRateTable>::Save({}, FirstLoadingConfig::ConfigShowRateAds);
    std::ofstream(data + "/" + FirstLoadingConfig::ConfigIdAds) << "garbage";
    makeScene();
    EXPECT_EQ(count("Default show rates"), 1);
    EXPECT_EQ(count("Default ad ids"), 1);
    EXPECT_EQ(rate(AdsNameSpace::Gift), 100);
}

TEST_F(Config, TheBarFillsAndTheMenuOpensOnceJustAfterTheLoadingTime) {
    makeScene(false);
    auto* bar = engine->createObject("Bar")->addComponent<Image>();
    cfg->_imgFillRate = bar;
    seconds(2.5);
    // 2.5 s of a 5 s loading time is half; the tolerance of 0.02 allows 0.1 s for the frame steps.
    EXPECT_NEAR(bar->fillAmount, 0.5f, 0.02f);
    EXPECT_FALSE(cfg->callTransfer);
    seconds(2.49);
    EXPECT_FALSE(cfg->callTransfer);
    // 4.99 s have passed before this step and 5.03 s after it, so the menu opens in between.
    seconds(0.04);
    EXPECT_TRUE(cfg->callTransfer);
    cfg->CompleteLoadConfig(); // a second request changes nothing
}

TEST_F(Config, WithoutAReplyByTheEndOfLoadingTheTablesThereAreApply) {
    test::SilentServer silent; // accepts the request and never answers
    HTTPControllerScript::SetUrl();
    // The address is static, so exchange() keeps the old one to be put back at the end. It is
    // replaced before makeScene() because the loader sends its request when it starts.
    const std::string before = std::exchange(HTTPControllerScript::urlRequest,
                                             "http://127.0.0.1:" + std::to_string(silent.port));
    makeScene();
    // makeScene() has used 0.1 s, so this is 4.9 s: the loader is still waiting and has handed
    // nothing over. At 5.2 s the limit has passed and the current tables go out without a reply.
    seconds(4.8);
    EXPECT_FALSE(cfg->replyHandled());
    EXPECT_EQ(count("Set ID Ads"), 0);
    seconds(0.3);
    EXPECT_TRUE(cfg->callTransfer);
    EXPECT_EQ(count("Config not in time: the cached or default tables apply"), 1);
    EXPECT_EQ(count("Set ID Ads"), 1);
    EXPECT_EQ(bz->showRates().get(), cfg->_showRateAds.get());
    HTTPControllerScript::urlRequest = before;
}

// Mediation rules: which network serves each format, failover, the ready slots and the events.
#include "AdsFixture.h"

#include <filesystem>
#include <fstream>

using namespace eng;

namespace {
using test::FakeClient;

// Tests the controller's choice of network with fake clients that record what they are asked, as
// entries in calls such as "LoadInter AdsMOG". over() builds a controller over fakes for a list of
// networks, whose order is the registry order, and the test then plays the SDK by calling the
// Callback_ methods itself. Interstitials and rewarded videos each have a slot with its own flags
// and its own list of failed networks. Results come out as static events, whose handlers run only
// while their owner lives. The last tests add the facade and scenes loaded from files.
struct Controller : test::AdsFixture {};

const std::vector<AdsType> kAll = {AdsType::AdsAdmob, AdsType::AdsAdx, AdsType::AdsMOG, AdsType::AdsFAN,
                                   AdsType::AdsUnity};
} // namespace

TEST_F(Controller, IdModeSelectsThePreferredNetwork) {
    struct Case {
        int mode;
        AdsType type;
    } cases[] = {{0, AdsType::AdsAdmob},  {1, AdsType::AdsAdmob}, {2, AdsType::AdsFAN},
                 {3, AdsType::AdsAdx},    {4, AdsType::AdsUnity}, {5, AdsType::AdsMOG},
                 {6, AdsType::AdsApplovin}, {7, AdsType::AdsAdmob}, {9, AdsType::AdsAdmob},
                 {-1, AdsType::AdsAdmob}};
    // Numbers without a network of their own, such as 7, 9 and -1, fall back to Admob, the same as
    // 0 and 1.
    for (auto& c : cases)
        EXPECT_EQ(AdsController2::typeOfMode(c.mode), c.type) << c.mode;
}

TEST_F(Controller, SetIdsHandsEachRegisteredClientItsEntryAndStartsBothLoads) {
    auto* c = over({AdsType::AdsAdmob, AdsType::AdsMOG, AdsType::AdsUnity});
    AdsController2::IdTable ids = {{AdsType::AdsMOG, {{AdsIDType::Inter, "mog-i"}}},
                                   {AdsType::AdsApplovin, {{AdsIDType::Inter, "x"}}}};
    // Mode 5 makes MOG preferred. Admob has no entry in the table, and the Applovin entry has no
    // client to go to.
    c->SetIDAds(ids, 5);
    EXPECT_EQ(fakes[AdsType::AdsMOG]->ids.at(AdsIDType::Inter), "mog-i");
    EXPECT_TRUE(fakes[AdsType::AdsAdmob]->ids.empty()); // no entry: not called
    EXPECT_EQ(c->idMode, 5);
    EXPECT_EQ(c->typeMode, AdsType::AdsMOG);
    int at = find("Set ID Ads");
    ASSERT_GE(at, 0);
    EXPECT_EQ(find("5 Starter ID Mode"), at + 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"LoadInter AdsMOG", "LoadRewarded AdsMOG"}));
    EXPECT_TRUE(c->isLoadingInter);
    EXPECT_TRUE(c->isLoadingReward);
}

TEST_F(Controller, FailoverGoesPreferredThenRegistryOrderThenAdmobForever) {
    auto* c = over({AdsType::AdsAdmob, AdsType::AdsAdx, AdsType::AdsMOG});
    c->SetIDAds({}, 3); // Adx preferred
    calls.clear();
    // SetIDAds has already started a load; the flag is cleared so that LoadInter is not turned
    // away and the recorded sequence begins with one known request.
    c->isLoadingInter = false;
    c->LoadInter();
    // Adx fails, so the first untried network of the registry, Admob, is next, then MOG. With all
    // three failed the choice stays Admob, giving six requests for one load and five failures.
    for (AdsType failed : {AdsType::AdsAdx, AdsType::AdsAdmob, AdsType::AdsMOG, AdsType::AdsAdmob, AdsType::AdsAdmob}) {
        EXPECT_TRUE(c->isLoadingInter);
        c->Callback_Inter_Load_Failed(failed);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"LoadInter AdsAdx", "LoadInter AdsAdmob", "LoadInter AdsMOG",
                                               "LoadInter AdsAdmob", "LoadInter AdsAdmob", "LoadInter AdsAdmob"}));
    EXPECT_EQ(c->_listInterFailed.size(), 5u); // duplicates kept
    // The rewarded list is separate: Adx still serves rewarded videos.
    c->isLoadingReward = false;
    calls.clear();
    c->LoadRewarded();
    EXPECT_EQ(last(), "LoadRewarded AdsAdx");
}

TEST_F(Controller, PreferredNetworkMissingFromTheRegistry) {
    auto* c = over({AdsType::AdsMOG, AdsType::AdsAdmob, AdsType::AdsUnity});
    c->SetIDAds({}, 3); // Adx, not registered
    EXPECT_EQ(calls, (std::vector<std::string>{"LoadInter AdsMOG", "LoadRewarded AdsMOG"}));
    c->ShowBanner();
    // Banners do not follow the registry order: MOG comes first there and got the loads, but the
    // banner goes to Admob.
    EXPECT_EQ(last(), "ShowBanner AdsAdmob");
}

TEST_F(Controller, RewardedServicePreferred) {
    auto* c = over(kAll);
    c->SetIDAds({}, 4);
    // No interstitials on the service: the first interstitial network of the registry; videos: the service,
    // whose load reports nothing, so the slot stays loading and only the poll can show.
    EXPECT_EQ(calls, (std::vector<std::string>{"LoadInter AdsAdmob", "LoadRewarded AdsUnity"}));
    EXPECT_TRUE(c->isLoadingReward);
    c->ShowBanner();
    EXPECT_EQ(last(), "ShowBanner AdsAdmob"); // the service has no banners
    calls.clear();
    c->ShowRewarded(); // not ready: closed at once, no second load
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(c->rewardAds, "loading");
    fakes[AdsType::AdsUnity]->hadRewarded = true;
    EXPECT_TRUE(c->CheckRewardedUnity());
    int closed = 0;
    // Added only now, so the close raised by the earlier refused show is not counted.
    AdsController2::OnRewarded_Closed.add({root(), [&] { ++closed; }});
    // The slot still says loading; the show goes through because the service is asked directly
    // whether it has a video.
    c->ShowRewarded();
    EXPECT_EQ(last(), "ShowRewarded AdsUnity");
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(c->rewardAds, fakes[AdsType::AdsUnity]->displayText());
}

TEST_F(Controller, LastResortsAndUnregisteredLastResorts) {
    auto* c = over({AdsType::AdsAdx, AdsType::AdsUnity});
    c->LoadRewarded(); // Adx
    c->Callback_Rewarded_LoadFailed(AdsType::AdsAdx);
    EXPECT_EQ(last(), "LoadRewarded AdsUnity");
    c->LoadInter();
    c->Callback_Inter_Load_Failed(AdsType::AdsAdx);
    // Every interstitial network failed and there is no Admob client: nothing loads, nothing is left set.
    EXPECT_FALSE(c->isLoadingInter);
    EXPECT_FALSE(c->isLoadedInter);
    c->ShowBanner(); // neither preferred (Admob) nor Admob serves banners here
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "ShowBanner AdsAdx"), 0);

    root_.reset();
    auto* none = over({AdsType::AdsAdmob});
    none->LoadRewarded();
    EXPECT_EQ(last(), "LoadRewarded AdsAdmob");
    none->Callback_Rewarded_LoadFailed(AdsType::AdsAdmob); // no service registered
    // The slot must not stay marked as loading when nobody is left to ask, or later loads would be
    // turned away.
    EXPECT_FALSE(none->isLoadingReward);
}

TEST_F(Controller, AtMostOneInterstitialAndOneVideoAndNothingOffline) {
    auto* bz = client<BaseZandro>("Services");
    auto* c = over({AdsType::AdsAdmob});
    bz->isHaveInternet = false;
    c->LoadInter();
    c->LoadRewarded();
    EXPECT_TRUE(calls.empty());
    // The offline refusal leaves the flag unset, so a load can start once the connection is back.
    EXPECT_FALSE(c->isLoadingInter);
    bz->isHaveInternet = true;
    c->LoadInter();
    c->LoadInter(); // loading
    c->Callback_Inter_Load_Successed(AdsType::AdsAdmob);
    c->LoadInter(); // loaded
    c->LoadRewarded();
    c->Callback_Rewarded_Loaded(AdsType::AdsAdmob);
    c->LoadRewarded();
    // Three LoadInter and two LoadRewarded calls online led to one request each; the slot turns a
    // call away both while loading and when loaded.
    EXPECT_EQ(calls, (std::vector<std::string>{"LoadInter AdsAdmob", "LoadRewarded AdsAdmob"}));
    EXPECT_EQ(c->loadedInter(), fakes[AdsType::AdsAdmob]);
    // Offline, a loaded advert is still shown.
    bz->isHaveInternet = false;
    c->ShowInter();
    EXPECT_EQ(last(), "ShowInter AdsAdmob");
    EXPECT_FALSE(c->isLoadedInter);
}

TEST_F(Controller, ShowWithNothingLoadedClosesAtOnceAndStartsALoad) {
    auto* c = over({AdsType::AdsAdmob});
    std::vector<std::string> seenAtClose;
    // The handler notes the last client call at the moment of the close; "-" proves that the close
    // came before the load request, which a look at the final state could not show.
    AdsController2::OnInterstitial_Closed.add({root(), [&] { seenAtClose.push_back(calls.empty() ? "-" : calls.back()); }});
    c->ShowInter();
    EXPECT_EQ(seenAtClose, std::vector<std::string>{"-"}); // raised before the load began
    EXPECT_EQ(c->interAds, "start load");
    EXPECT_EQ(last(), "LoadInter AdsAdmob");
    c->ShowInter();
    EXPECT_EQ(seenAtClose.size(), 2u);
    EXPECT_EQ(c->interAds, "loading");
    EXPECT_EQ(calls.size(), 1u);
    c->Callback_Inter_Load_Successed(AdsType::AdsAdmob);
    c->ShowInter();
    // Still two: a real show raises its close only when the advert ends, while a refused one
    // raises it at once, which lets a caller waiting for it go on.
    EXPECT_EQ(seenAtClose.size(), 2u);
    EXPECT_EQ(last(), "ShowInter AdsAdmob");
    EXPECT_EQ(c->interAds, fakes[AdsType::AdsAdmob]->displayText());
    // A close is reported and the next interstitial requested.
    c->Callback_Inter_Closed();
    EXPECT_EQ(seenAtClose.size(), 3u);
    EXPECT_EQ(last(), "LoadInter AdsAdmob");
}

TEST_F(Controller, ShowInterAsyncWaitsForTheNextLoadOrIsCancelled) {
    auto* c = over({AdsType::AdsAdmob});
    int closed = 0;
    AdsController2::OnInterstitial_Closed.add({root(), [&] { ++closed; }});
    // Unlike ShowInter, this raises no close when nothing is loaded; closed is still 0 at the end.
    // The wish is kept in isAsyncInter until a load succeeds or a call with false withdraws it.
    c->ShowInterAsync(true);
    EXPECT_EQ(last(), "LoadInter AdsAdmob");
    EXPECT_TRUE(c->isAsyncInter);
    c->ShowInterAsync(true); // already loading: no second load
    EXPECT_EQ(calls.size(), 1u);
    c->Callback_Inter_Load_Successed(AdsType::AdsAdmob);
    EXPECT_EQ(last(), "ShowInter AdsAdmob"); // at the moment of the load
    EXPECT_FALSE(c->isAsyncInter);
    EXPECT_FALSE(c->isLoadedInter);

    c->ShowInterAsync(true);
    // Cancelling withdraws the show, not the load, so the advert that arrives stays in the slot.
    c->ShowInterAsync(false);
    calls.clear();
    c->Callback_Inter_Load_Successed(AdsType::AdsAdmob);
    EXPECT_TRUE(calls.empty()); // cancelled: kept for the next show
    EXPECT_TRUE(c->isLoadedInter);
    std::string before = c->interAds;
    c->ShowInterAsync(true);
    EXPECT_EQ(last(), "ShowInter AdsAdmob");
    EXPECT_EQ(c->interAds, before);
    EXPECT_EQ(closed, 0);
}

TEST_F(Controller, RewardedCycle) {
    auto* c = over({AdsType::AdsAdmob, AdsType::AdsUnity});
    int loaded = 0, closed = 0, rewarded = 0;
    AdsController2::OnRewarded_Loaded.add({root(), [&] { ++loaded; }});
    AdsController2::OnRewarded_Closed.add({root(), [&] { ++closed; }});
    AdsController2::OnRewarded_Rewarded.add({root(), [&] { ++rewarded; }});
    c->ShowRewarded();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(c->rewardAds, "start load");
    c->Callback_Rewarded_Loaded(AdsType::AdsAdmob);
    EXPECT_EQ(loaded, 1);
    c->ShowRewarded();
    EXPECT_EQ(last(), "ShowRewarded AdsAdmob");
    c->Callback_Rewarded_Rewarded();
    c->Callback_Rewarded_Closed();
    EXPECT_EQ(rewarded, 1);
    // One close from the first show, which had nothing loaded, and one from the real one.
    EXPECT_EQ(closed, 2);
    EXPECT_EQ(last(), "ShowRewarded AdsAdmob"); // no reload by the controller after a rewarded close
}

TEST_F(Controller, RegistrySkipsMissingClientsAndKeepsTheFirstOfADuplicate) {
    auto* a = client<FakeClient>("A");
    auto* b = client<FakeClient>("B");
    auto* c = controller({{AdsType::AdsMOG, nullptr}, {AdsType::AdsAdx, a}, {AdsType::AdsAdx, b}});
    EXPECT_EQ(c->registered(), std::vector<AdsType>{AdsType::AdsAdx});
    EXPECT_EQ(c->client(AdsType::AdsAdx), a);
    EXPECT_EQ(c->client(AdsType::AdsMOG), nullptr);
    // The controller's object lives in the persistent scene, so it outlasts a change of scene.
    EXPECT_EQ(root()->scene(), &engine->persistentScene());
}

TEST_F(Controller, EventsCallOnlyLiveOwnersAndAllowChangesWhileRaised) {
    AdsEvent e;
    e.raise(); // no subscribers: nothing happens
    int kept = 0, gone = 0, self = 0;
    GameObject* owner = engine->createObject("Gone");
    e.add({root(), [&] { ++kept; }});
    e.add({owner, [&] { ++gone; }});
    int id = 0;
    // id is captured by reference because add() returns it only after the handler has been made;
    // by the time of raise() it holds the right value.
    id = e.add({root(), [&] {
                    ++self;
                    e.remove(id); // a handler may unsubscribe itself
                }});
    e.raise();
    destroy(owner);
    engine->runFrames(1);
    e.raise();
    EXPECT_EQ(kept, 2);
    EXPECT_EQ(gone, 1);
    EXPECT_EQ(self, 1);
    // Of three handlers one removed itself and one belonged to the destroyed owner, whose entry is
    // dropped as well and not just skipped.
    EXPECT_EQ(e.size(), 1u);
}

TEST_F(Controller, FacadeAsksTheControllerAndHearsItUntilDestroyed) {
    auto* bz = client<BaseZandro>("Services");
    auto* c = over({AdsType::AdsAdmob, AdsType::AdsUnity});
    int closes = 0, rewardCloses = 0;
    bz->ShowInterstitial(AdsNameSpace::EndGame, {root(), [&] { ++closes; }});
    EXPECT_EQ(last(), "LoadInter AdsAdmob"); // nothing loaded: the controller starts a load
    // The show above had nothing loaded, which raises a close at once, so the test counts from
    // here and not from zero.
    int before = closes;
    c->Callback_Inter_Closed();
    EXPECT_EQ(closes, before + 1);

    EXPECT_FALSE(bz->CheckRewarded({}));
    fakes[AdsType::AdsUnity]->hadRewarded = true;
    EXPECT_TRUE(bz->CheckRewarded({}));
    bz->ShowRewardedVideo(AdsNameSpace::Gift, {}, {root(), [&] { ++rewardCloses; }});
    EXPECT_EQ(last(), "ShowRewarded AdsUnity");
    EXPECT_EQ(rewardCloses, 0);
    c->Callback_Rewarded_Closed();
    EXPECT_EQ(rewardCloses, 1);

    destroy(&bz->gameObject());
    engine->runFrames(1);
    // The controller still raises its events; the unchanged counts show that the destroyed facade
    // no longer passes them on.
    c->Callback_Inter_Closed();
    c->Callback_Rewarded_Closed();
    EXPECT_EQ(closes, before + 1);
    EXPECT_EQ(rewardCloses, 1);
}

TEST_F(Controller, ServicesTemplateRegistersTheFiveNetworksAndTakesTheSettingsIds) {
    eng::Settings::get().loadFile(engine->assetsDir() + "/settings.json");
    eng::Settings::get().mergeJson({{"scoreService", {{"probeUrl", ""}}}}); // no probe: stays online
    engine->loadBuildList(engine->assetsDir() + "/build.json");
    engine->loadSceneNow(std::string(QUIVER_TEST_DATA) + "/ads/fixtures/Level1WithAds.json");
    engine->runFrames(2);
    AdsController2* c = AdsController2::Instance;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->registered(), (std::vector<AdsType>{AdsType::AdsAdmob, AdsType::AdsAdx, AdsType::AdsMOG,
                                                      AdsType::AdsFAN, AdsType::AdsUnity}));
    EXPECT_EQ(c->client(AdsType::AdsMOG)->idInter, "test-mog-inter");
    EXPECT_EQ(c->client(AdsType::AdsFAN)->idBanner, "");
    EXPECT_EQ(count("1 Starter ID Mode"), 1);
    EXPECT_TRUE(c->isLoadingInter);
    EXPECT_EQ(BaseZandro::Instance->gameObject().scene(), &engine->persistentScene());
}

TEST_F(Controller, RegistryNetworksAreANumberOrANameInRange) {
    struct Case {
        const char* fields; // of the controller
        const char* error;  // "" when it loads
    };
    // A numeric type must be an integer in range: 6 passes, 7 and -1 do not, and 2.0 is refused
    // although its value is whole.
    const Case cases[] = {
        {R"("_adsRegister": [{"type": "AdsNobody", "adsBase": "Ads/A"}])", "unknown network \"AdsNobody\""},
        {R"("_adsRegister": [{"type": 7, "adsBase": "Ads/A"}])", "unknown network 7"},
        {R"("_adsRegister": [{"type": -1, "adsBase": "Ads/A"}])", "unknown network -1"},
        {R"("_adsRegister": [{"type": 2.0, "adsBase": "Ads/A"}])", "unknown network 2.0"},
        {R"("_adsRegister": [{"type": "AdsMOG", "adsBase": "Ads/A"}])", ""},
        {R"("_adsRegister": [{"type": 6, "adsBase": "Ads/A"}])", ""},
    };
    // The process id keeps test runs at the same time from writing the same file.
    std::string file = (std::filesystem::temp_directory_path() / ("quiver-ads-bad-" + std::to_string(::getpid()) + ".json")).string();
    for (const Case& c : cases) {
        // The unnamed stream closes at the end of this statement, so the text is written out
        // before the scene is loaded.
        std::ofstream(file) << R"({"name": "Bad", "objects": [{"name": "Ads", "components": [
            {"type": "AdsController2", )" << c.fields << R"(}],
            "children": [{"name": "A", "components": [{"type": "AdsAdmobClient"}]}]}]})";
        try {
            engine->loadSceneNow(file);
            // Reached only when the load succeeded, so here the case must expect no error.
            EXPECT_STREQ(c.error, "") << c.fields;
        } catch (const eng::DataError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.fields << ": " << e.what();
            // An empty text is found in any message, so the line above would pass for a case that
            // should have loaded; this check catches it.
            EXPECT_STRNE(c.error, "") << e.what();
        }
    }
    std::filesystem::remove(file);
}

// The facade behind its calls: the show-rate draw, the connectivity gate and probe, handler relaying
// to the last requester, the rate-prompt countdown, the app-events activation, cross-promotion and
// the screenshot.
#include "AdsFixture.h"
#include "ads/CrossAdsController.h"
#include "ads/CrossPromoRecords.h"
#include "ads/ScreenServices.h"
#include "platform/AndroidBridge.h"
#include "engine/io/Http.h"
#include "platform/AppEvents.h"
#include "storage/PrefsEnscrypt.h"

#include <httplib.h>
#include <regex>
#include <thread>

using namespace eng;

namespace {

// Tests the facade that the game calls for adverts, the rating prompt, cross-promotion and
// screenshots, together with the controller behind it. makeServices builds both anew with fake
// clients; a test then makes a request on the facade and plays the network's answer through the
// controller's callbacks. What happened is read from three places: calls for requests to the
// networks, lines for the log and small counters for the handlers. The rule checked most often is
// when a handler is stored, answered at once or replaced by a later one. Prompt state is kept in
// the stored preferences, so a second facade object can stand for the next run.
struct Policy : test::AdsFixture {
    BaseZandro* bz = nullptr;
    AdsController2* ctl = nullptr;

    // Facade and a controller over fake AdMob and rewarded-video clients; no probe unless asked.
    void makeServices(const std::string& probeUrl = "", double timeout = 3) {
        // The settings have to be in place before the facade is created, as its probe takes the
        // address and timeout from them.
        Settings::get().mergeJson({{"scoreService", {{"probeUrl", probeUrl}, {"probeTimeoutSeconds", timeout}}}});
        // Sets the activation count back, so each test counts from its own start.
        appevents::reset();
        bz = client<BaseZandro>("Services");
        ctl = over({AdsType::AdsAdmob, AdsType::AdsUnity});
        // Drops whatever the construction itself recorded, so the tests see only what they cause.
        calls.clear();
        lines.clear();
    }
    void rates(ShowRateTable t) { bz->SetShowRate(std::make_shared<ShowRateTable>(std::move(t))); }
    // The handler keeps a reference to n, so the counter must live as long as the handler may be
    // called.
    eng::Bound<void()> counter(int& n) { return {root(), [&n] { ++n; }}; }
};

} // namespace

TEST_F(Policy, TheShowRateDrawAndItsLogLine) {
    makeServices();
    rates({{AdsNameSpace::EndGame, 100}, {AdsNameSpace::Gift, 98}, {AdsNameSpace::HomeBack, 50},
           {AdsNameSpace::StartGame, -5}, {AdsNameSpace::Banner, 0}});
    // A placement is shown when the roll is not above its rate: 50 passes at rate 50 and 51 does
    // not. Rate 0 needs its own branch, since a roll of 0 would otherwise pass, and it logs a line
    // of its own. A placement without a rate, here None, is shown and logs nothing.
    struct Case {
        AdsNameSpace placement;
        int roll;
        bool shown;
        const char* line; // "" when nothing is logged
    } cases[] = {
        {AdsNameSpace::EndGame, 99, true, "Ads EndGame | 100 = True [99/100]"},
        {AdsNameSpace::Gift, 99, false, "Ads Gift | 98 = False [99/98]"},
        {AdsNameSpace::Gift, 98, true, "Ads Gift | 98 = True [98/98]"},
        {AdsNameSpace::HomeBack, 50, true, "Ads HomeBack | 50 = True [50/50]"},
        {AdsNameSpace::HomeBack, 51, false, "Ads HomeBack | 50 = False [51/50]"},
        {AdsNameSpace::StartGame, 0, false, "Ads StartGame | -5 = False [0/-5]"},
        {AdsNameSpace::Banner, 0, false, "Ads (rate==0) Hide this position!"},
        {AdsNameSpace::None, 99, true, ""},
    };
    for (auto& c : cases) {
        lines.clear();
        EXPECT_EQ(bz->isShouldShowAds(c.placement, c.roll), c.shown) << c.line;
        EXPECT_EQ(lines, *c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{}) << c.line;
    }
    // The drawn roll is 0..99: rate 99 always passes.
    rates({{AdsNameSpace::EndGame, 99}});
    // Repeated because the roll is random here; a single draw would hardly ever meet the top of
    // the range.
    for (int i = 0; i < 200; ++i)
        EXPECT_TRUE(bz->isShouldShowAds(AdsNameSpace::EndGame));
}

TEST_F(Policy, RefusedInterstitialsAnswerAtOnceWithoutAskingTheController) {
    makeServices();
    rates({{AdsNameSpace::EndGame, 0}});
    int h = 0;
    bz->ShowInterstitial(AdsNameSpace::EndGame, counter(h));
    // The caller goes on only when its handler runs, so a refusal must answer at once.
    EXPECT_EQ(h, 1);
    EXPECT_EQ(count("Ads (rate==0) Hide this position!"), 1);
    EXPECT_TRUE(calls.empty());
    ctl->Callback_Inter_Closed(); // the refused handler was not stored
    EXPECT_EQ(h, 1);
    calls.clear();

    bz->isHaveInternet = false; // offline: interstitials, banners and videos are refused
    int i = 0, closed = 0, ready = 0;
    bz->ShowInterstitialAsync(AdsNameSpace::HomeBack, true, counter(i));
    bz->ShowBanner();
    // A video is ready, so being offline is the only reason left to refuse it.
    fakes[AdsType::AdsUnity]->hadRewarded = true;
    bz->ShowRewardedVideo(AdsNameSpace::Gift, {}, counter(closed));
    EXPECT_FALSE(bz->CheckRewarded(counter(ready)));
    ctl->Callback_Rewarded_Loaded(AdsType::AdsUnity);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(ready, 0); // not stored while offline
    // Searching back from position 0 matches only at the start of the text, so this rules out each
    // Show request but allows loads.
    for (auto& c : calls)
        EXPECT_EQ(c.rfind("Show", 0), std::string::npos) << c;
}

TEST_F(Policy, AnInterstitialHandlerWaitsForTheCloseAfterItsRequest) {
    makeServices();
    int h = 0;
    // Nothing loaded: the controller reports a close during the request; that close is not h's.
    bz->ShowInterstitial(AdsNameSpace::None, counter(h));
    EXPECT_EQ(last(), "LoadInter AdsAdmob");
    // The handler must be stored after the controller has been asked; stored earlier, it would be
    // used up by the close raised during the request.
    EXPECT_EQ(h, 0);
    ctl->Callback_Inter_Load_Successed(AdsType::AdsAdmob);
    ctl->Callback_Inter_Closed();
    EXPECT_EQ(h, 1);

    // Two requests before a close: only the last requester hears it.
    int first = 0, second = 0;
    // The close above started a new load, and this reports it as finished, so the first request
    // below has an advert to show.
    ctl->Callback_Inter_Load_Successed(AdsType::AdsAdmob);
    bz->ShowInterstitial(AdsNameSpace::EndGame, counter(first));
    // The slot is empty again by now, so the controller raises a close during this request. The
    // first handler hears neither that close nor the later one, which means it is dropped before
    // the controller is asked.
    bz->ShowInterstitial(AdsNameSpace::EndGame, counter(second));
    ctl->Callback_Inter_Closed();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST_F(Policy, AWaitingShowIsCancelledByARequestWithoutWait) {
    makeServices();
    int h = 0;
    bz->ShowInterstitialAsync(AdsNameSpace::EndGame, true, counter(h));
    EXPECT_TRUE(ctl->isAsyncInter);
    // A request without wait also withdraws the earlier wish to wait, so an advert does not appear
    // later at a moment nobody asked for.
    bz->ShowInterstitialAsync(AdsNameSpace::EndGame, false, counter(h));
    EXPECT_FALSE(ctl->isAsyncInter);
    calls.clear();
    ctl->Callback_Inter_Load_Successed(AdsType::AdsAdmob);
    // The load that was started still completes, but it no longer triggers a show.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "ShowInter AdsAdmob"), 0);
}

TEST_F(Policy, RewardedVideosIgnoreRatesAndRelayToTheLastRequester) {
    makeServices();
    // A rate of 0 would hide an interstitial; the video below is shown all the same.
    rates({{AdsNameSpace::Gift, 0}});
    int ready = 0;
    // The answer is no for now, but the handler is kept and runs when a video is reported as
    // loaded.
    EXPECT_FALSE(bz->CheckRewarded(counter(ready)));
    ctl->Callback_Rewarded_Loaded(AdsType::AdsUnity);
    EXPECT_EQ(ready, 1);

    // Only the rewarded-video service has one ready.
    ctl->isLoadedReward = false;
    fakes[AdsType::AdsUnity]->hadRewarded = true;
    EXPECT_TRUE(bz->CheckRewarded({}));
    int reward1 = 0, close1 = 0, reward2 = 0, close2 = 0;
    bz->ShowRewardedVideo(AdsNameSpace::Gift, counter(reward1), counter(close1));
    EXPECT_EQ(count("Ads: Show rewarded"), 1);
    EXPECT_EQ(last(), "ShowRewarded AdsUnity");
    // This request replaces both handlers of the first, so the reward and the close go to the
    // second requester only.
    bz->ShowRewardedVideo(AdsNameSpace::Gift, counter(reward2), counter(close2));
    ctl->Callback_Rewarded_Rewarded();
    ctl->Callback_Rewarded_Closed();
    EXPECT_EQ(reward1 + close1, 0);
    EXPECT_EQ(reward2, 1);
    EXPECT_EQ(close2, 1);
}

TEST_F(Policy, TheBannerFollowsTheBannerRate) {
    makeServices();
    rates({{AdsNameSpace::Banner, 0}});
    bz->ShowBanner();
    bz->HideBanner();
    // At rate 0 the show is refused before it reaches a network, while hiding passes through
    // whatever the rate is.
    EXPECT_EQ(calls, std::vector<std::string>{"HideBanner AdsAdmob"});
    rates({{AdsNameSpace::Banner, 100}});
    bz->ShowBanner();
    EXPECT_EQ(last(), "ShowBanner AdsAdmob");
}

TEST_F(Policy, MenusShowTheBannerAndLevelsHideIt) {
    makeServices();
    // The flag is set before the next frame runs, and that frame is when the component acts on it.
    engine->createObject("Menu")->addComponent<ScreenServices>()->showBanner = true;
    engine->runFrames(1);
    EXPECT_EQ(calls, std::vector<std::string>{"ShowBanner AdsAdmob"});
    engine->createObject("Level")->addComponent<ScreenServices>()->isLevel = true;
    engine->runFrames(1);
    EXPECT_EQ(last(), "HideBanner AdsAdmob");
    EXPECT_TRUE(ScreenServices::returningFromLevel());
    // The flag is static and outlives this test, so it is put back for the tests that follow.
    ScreenServices::setReturningFromLevel(false);
}

TEST_F(Policy, TheRateCountdownFromAFreshInstall) {
    makeServices();
    std::vector<bool> readings;
    for (int i = 0; i < 6; ++i)
        readings.push_back(bz->isShowRatePopup());
    // The countdown starts at 5 and drops by one per call: 4, 3, 2, 1, 0, -1. The prompt is due
    // once it is at 0 or below, so the fifth and sixth calls say yes and -1 is stored.
    EXPECT_EQ(readings, (std::vector<bool>{false, false, false, false, true, true}));
    EXPECT_EQ(PrefsEnscrypt::GetStringData(BaseZandro::kCountKey, ""), "-1");

    // Choosing later starts the countdown again at 5 and keeps the prompt enabled.
    bz->PopupRateOptions(false, true); // later
    EXPECT_EQ(PrefsEnscrypt::GetStringData(BaseZandro::kCountKey, ""), "5");
    EXPECT_EQ(PrefsEnscrypt::GetStringData(BaseZandro::kShowRateKey, ""), "true");
    EXPECT_EQ(count("Open URL: market://details?id=org.example.test"), 0);

    // The next run reads the stored countdown.
    for (int i = 0; i < 4; ++i)
        bz->isShowRatePopup();
    auto* next = engine->createObject("NextRun")->addComponent<BaseZandro>();
    EXPECT_TRUE(next->isShowRatePopup());

    next->PopupRateOptions(true, false); // rate now: the store page, and never again
    EXPECT_EQ(count("Open URL: market://details?id=org.example.test"), 1);
    EXPECT_EQ(PrefsEnscrypt::GetStringData(BaseZandro::kShowRateKey, ""), "false");
    std::string before = PrefsEnscrypt::GetStringData(BaseZandro::kCountKey, "");
    EXPECT_FALSE(next->isShowRatePopup());
    EXPECT_EQ(PrefsEnscrypt::GetStringData(BaseZandro::kCountKey, ""), before); // ended: nothing changes
    // The refusal is stored, so a facade created later keeps to it as well.
    EXPECT_FALSE(engine->createObject("Later")->addComponent<BaseZandro>()->isShowRatePopup());
}

TEST_F(Policy, DamagedPromptValuesCountAsTheirDefaults) {
    makeServices();
    PrefsEnscrypt::SetStringData(BaseZandro::kCountKey, "soon");
    PrefsEnscrypt::SetStringData(BaseZandro::kShowRateKey, "maybe");
    // The unreadable count is taken as 5 and drops to 4, and the unreadable switch is taken as on;
    // otherwise the count would not move.
    EXPECT_FALSE(bz->isShowRatePopup());
    EXPECT_EQ(PrefsEnscrypt::GetStringData(BaseZandro::kCountKey, ""), "4");
    PrefsEnscrypt::SetStringData(BaseZandro::kShowRateKey, "False"); // read as a boolean text
    EXPECT_FALSE(engine->createObject("NextRun")->addComponent<BaseZandro>()->isShowRatePopup());
    // The prompt is off now, so asking leaves the countdown alone.
    EXPECT_EQ(PrefsEnscrypt::GetStringData(BaseZandro::kCountKey, ""), "4");
}

TEST_F(Policy, AppEventsAreActivatedAtStartAndOnEachResume) {
    makeServices();
    EXPECT_TRUE(appevents::IsInitialized());
    EXPECT_EQ(appevents::activations(), 1);
    // Going into the background does not activate again; only coming back does.
    bz->onApplicationPause(true);
    EXPECT_EQ(appevents::activations(), 1);
    bz->onApplicationPause(false);
    EXPECT_EQ(appevents::activations(), 2);
}

TEST_F(Policy, CrossPromotionIsAskedForOncePerRunThroughAFreshPluginObjectEachCall) {
    makeServices();
    android::clearTrace();
    bz->LoadCrossAds();
    bz->ShowCrossAds(); // the one chance is used up
    bz->LoadCrossAds();
    const auto& t = android::trace();
    // The first call makes two plugin objects, one to ask for availability and one to load, each
    // traced as "new" followed by its method. The two later calls add nothing.
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].method, "new");
    EXPECT_EQ(t[1].method, "isHaveAds");
    EXPECT_EQ(t[1].argCount, 0u);
    EXPECT_EQ(t[2].method, "new");
    EXPECT_NE(t[2].objectId, t[0].objectId);
    EXPECT_EQ(t[3].method, "Load");
    EXPECT_EQ(t[3].argCount, 1u);
    for (auto& c : t)
        EXPECT_EQ(c.className, "brixtel.CrossAdsNative");
    EXPECT_EQ(count("[cross ads] Load"), 1);

    // Nothing available: no Load or Show, and the chance is used up all the same.
    Settings::get().mergeJson({{"crossAds", {{"available", false}}}});
    // The chance is kept per facade object, so a new one is needed to try again without an
    // available advert.
    auto* other = engine->createObject("Other")->addComponent<BaseZandro>();
    android::clearTrace();
    other->ShowCrossAds();
    other->ShowCrossAds();
    // One object and one availability question, both from the first call; the second call does not
    // even ask.
    ASSERT_EQ(android::trace().size(), 2u);
    EXPECT_EQ(android::trace()[1].method, "isHaveAds");
    EXPECT_TRUE(other->isShowCrossAds);
}

TEST_F(Policy, ThePluginBridgeCallsEachMethodWithTheActivity) {
    android::clearTrace();
    CrossAdsController::LoadAndShow();
    CrossAdsController::Show();
    const auto& t = android::trace();
    // The bridge itself does not ask for availability: two calls give two pairs of "new" and the
    // method, so the methods stand at 1 and 3.
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[1].method, "LoadAndShow");
    EXPECT_EQ(t[1].argCount, 1u);
    EXPECT_EQ(t[3].method, "Show");
    EXPECT_EQ(count("[cross ads] LoadAndShow"), 1);
    EXPECT_EQ(count("[cross ads] Show"), 1);
}

TEST(CrossPromoRecords, ReadFromJsonWithAbsentFieldsUnset) {
    auto promo = nlohmann::json::parse(R"({"title": "More games", "but_title": ["Play", 2, null], "id": null})")
                     .get<parseJsonIcon>();
    EXPECT_EQ(promo.title, "More games");
    // A null value counts as unset, just like a field that is absent.
    EXPECT_FALSE(promo.id);
    ASSERT_TRUE(promo.but_title);
    // The array is kept whole: the number and the null are still counted as elements.
    EXPECT_EQ(promo.but_title->size(), 3u);
    EXPECT_FALSE(promo.but_image);
    auto icons = nlohmann::json::parse(R"({"PlayLinks": ["http://127.0.0.1/a"]})").get<IconPromo>();
    EXPECT_EQ(icons.PlayLinks, std::vector<std::string>{"http://127.0.0.1/a"});
    EXPECT_TRUE(icons.IconLinks.empty());
    // Absent or null is accepted, but a value of the wrong type is an error and not a default.
    EXPECT_THROW(nlohmann::json::parse(R"({"title": 5})").get<parseJSON>(), nlohmann::json::type_error);
}

TEST_F(Policy, TheProbeSetsTheFlagOnceAndGivesUpAfterItsTimeout) {
    httplib::Server health;
    health.Get("/health", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    health.set_keep_alive_max_count(1); // closes at once, so stopping it does not wait
    // The system picks a free port, so runs side by side do not collide.
    int port = health.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { health.listen_after_bind(); });
    while (!health.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1)); // or stop() is lost
    makeServices("http://127.0.0.1:" + std::to_string(port) + "/health");
    // The frames let the facade pick up the answer, while the short sleeps give the request real
    // time; the limit of 300 rounds keeps a lost answer from hanging the test.
    for (int i = 0; i < 300 && !bz->probeFinished(); ++i) {
        engine->runFrames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    health.stop();
    // The thread must be joined before it goes out of scope, since destroying a running
    // std::thread ends the program.
    serving.join();
    EXPECT_EQ(count("Connection True"), 1);
    EXPECT_TRUE(bz->isHaveInternet);

    test::SilentServer silent;
    root_.reset();
    makeServices("http://127.0.0.1:" + std::to_string(silent.port) + "/health", 0.5); // wall-clock seconds
    auto t0 = std::chrono::steady_clock::now();
    // Game time advances faster than the clock here: a full second passes without the 0.5 s
    // timeout running out, which shows that the timeout is measured in real time.
    seconds(1.0); // game time runs on: the probe holds no frame
    EXPECT_TRUE(bz->isHaveInternet); // online until the probe answers
    EXPECT_FALSE(bz->probeFinished());
    // The 5 s limit only keeps a probe that never gives up from hanging the test.
    while (!bz->probeFinished() && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(5)) {
        engine->runFrames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_TRUE(bz->probeFinished());
    EXPECT_GE(waited, 0.5);
    EXPECT_LT(waited, 2.0);
    EXPECT_FALSE(bz->isHaveInternet);
    EXPECT_EQ(count("Connection False"), 1);
    EXPECT_EQ(Http::client().inFlight(), 0u); // the unanswered request was given up
}

TEST_F(Policy, TheScreenshotGoesIntoTheDataFolder) {
    makeServices();
    std::string path = BaseZandro::TakeScreenShot();
    // The data folder is put into the pattern with its special characters escaped, so a dot in the
    // path matches only a dot. The alternatives accept the numbers 0 to 1249 without leading
    // zeros: Screenshot1249.png matches, while Screenshot1250.png and Screenshot007.png do not.
    EXPECT_TRUE(std::regex_match(path, std::regex(std::regex_replace(data, std::regex(R"([.^$|()\[\]{}*+?\\])"),
                                                                      R"(\$&)") +
                                                  R"(/Screenshot([0-9]|[1-9][0-9]{1,2}|1[01][0-9]{2}|12[0-4][0-9])\.png)")))
        << path;
    EXPECT_EQ(count(data), 1); // the data folder is logged first
}

// The network clients on the SDK stand-ins: their flags, log lines and reports to the controller.
#include "AdsFixture.h"
#include "ads/AdsAdmobClient.h"
#include "ads/AdsAdxClient.h"
#include "ads/AdsFANClient.h"
#include "ads/AdsMOGClient.h"
#include "ads/AdsUnityClient.h"

using namespace eng;

namespace {
// Runs the real network clients against simulated SDKs and checks what they leave behind: their
// flags, the log lines collected in lines, and the events the controller raises. A test usually
// sets the simulated answers with configure(), creates clients, registers them with controller(),
// gives them ids, starts a load and lets time pass with seconds() until the answer arrives. Shown
// adverts go to adsim::AdOverlay, where pressClose() ends one early and waiting lets a video run
// out. Results travel from SDK to client to controller to the static events, so one step is often
// checked at several of these levels.
struct Clients : test::AdsFixture {
    // Interstitial and rewarded ids for a mobile-ads client.
    static std::map<AdsIDType, std::string> ids(const std::string& n) {
        return {{AdsIDType::Banner, n + "-b"}, {AdsIDType::Inter, n + "-i"}, {AdsIDType::Reward, n + "-r"}};
    }
};
} // namespace

// The three mobile-ads clients differ only in their network and the word of their lines.
TEST_F(Clients, MobileClientsLoadShowAndReportWithTheirNetwork) {
    // word is the text in the log lines and account the prefix of the ids; the two differ in case
    // ("Admob", "admob"), so a check can tell which was used. make builds another client class in
    // each row, while the loop works through AdsBase.
    struct Case {
        const char* word;
        const char* account;
        AdsType type;
        std::function<AdsBase*(Clients&)> make;
    } cases[] = {
        {"Admob", "admob", AdsType::AdsAdmob, [](Clients& f) { return f.client<AdsAdmobClient>("Admob"); }},
        {"Adx", "adx", AdsType::AdsAdx, [](Clients& f) { return f.client<AdsAdxClient>("Adx"); }},
        {"MOG", "mog", AdsType::AdsMOG, [](Clients& f) { return f.client<AdsMOGClient>("MOG"); }},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.word);
        std::string w = k.word;
        AdsBase* cl = k.make(*this);
        auto* c = controller({{k.type, cl}});
        EXPECT_EQ(static_cast<AdsMobileClient*>(cl)->adsType, k.type);
        EXPECT_TRUE(cl->isEnableBanner() && cl->isEnableInter() && cl->isEnableRewarded());
        cl->SetIdAds(ids(k.account));
        // Only the interstitial id is replaced: for Admob it goes from admob-i to Admob-inter,
        // while the banner stays admob-b and the rewarded id admob-r, which the rewarded checks
        // below rely on.
        cl->SetIdAds({{AdsIDType::Inter, w + "-inter"}}); // missing formats keep their ids
        EXPECT_EQ(cl->idBanner, std::string(k.account) + "-b");
        EXPECT_EQ(cl->idInter, w + "-inter");

        c->LoadInter();
        EXPECT_EQ(lines.back(), "Ads: Call Load inter " + w + " id:" + w + "-inter");
        EXPECT_TRUE(cl->isLoadingInter);
        cl->ShowInter();
        EXPECT_EQ(lines.back(), "Ads: Show Inter " + w + " false! (loading)");
        seconds(0.2);
        EXPECT_EQ(count("Ads: Callback Inter " + w + " load Successed!"), 1);
        EXPECT_TRUE(cl->isLoadedInter);
        EXPECT_FALSE(cl->isLoadingInter);
        EXPECT_TRUE(c->isLoadedInter);
        EXPECT_EQ(c->loadedInter(), cl);

        c->ShowInter();
        EXPECT_EQ(count("Ads: Show Inter " + w + " true!"), 1);
        // The loaded flag falls when the show starts, not when it ends: the overlay is still up
        // here.
        EXPECT_FALSE(cl->isLoadedInter);
        EXPECT_TRUE(adsim::AdOverlay::showing());
        EXPECT_EQ(adsim::AdOverlay::current()->unitId, w + "-inter");
        adsim::AdOverlay::pressClose();
        EXPECT_TRUE(cl->isLoadingInter); // reloads itself after a close
        seconds(0.2);

        // Not loaded, not loading: the show starts a load.
        cl->isLoadedInter = false;
        cl->isLoadingInter = false;
        cl->ShowInter();
        // The refusal is second to last because the load it starts writes its own line after it:
        // with 10 lines, the refusal is at index 8 and the load at 9.
        EXPECT_EQ(find("Ads: Show Inter " + w + " false! (reload)"), static_cast<int>(lines.size()) - 2);
        EXPECT_TRUE(cl->isLoadingInter);
        seconds(0.2);

        // Rewarded: load, show, watched to the end, closed, reloaded by itself.
        int rewarded = 0, closed = 0;
        // The handlers capture counters of this loop pass by reference and name c as their owner;
        // once that owner is destroyed at the end of the pass, they are not called any more.
        AdsController2::OnRewarded_Rewarded->add({c, [&] { ++rewarded; }});
        AdsController2::OnRewarded_Closed->add({c, [&] { ++closed; }});
        c->LoadRewarded();
        EXPECT_EQ(lines.back(), "Ads: Call Load Rewarded " + w + " id:" + k.account + "-r");
        seconds(0.2);
        EXPECT_EQ(count("Ads: Callback Rewarded " + w + " load Successed!"), 1);
        EXPECT_TRUE(c->isLoadedReward);
        c->ShowRewarded();
        EXPECT_EQ(count("Ads: Show Rewarded " + w + " true!"), 1);
        seconds(0.6); // the show time passes: watched
        EXPECT_EQ(count("Ads: Rewarded " + w + " rewarded!"), 1);
        EXPECT_EQ(count("Ads: Rewarded " + w + " closed!"), 1);
        EXPECT_EQ(rewarded, 1);
        EXPECT_EQ(closed, 1);
        // The controller does not reload after a rewarded close, so the second request is the
        // client's own: one from LoadRewarded above, one after the close.
        EXPECT_EQ(count("Ads: Call Load Rewarded " + w + " id:" + k.account + "-r"), 2); // reloads itself
        // Each pass needs a scene of its own: the old objects are destroyed first, time passes so
        // that this takes effect, and only then is root_ dropped and the log emptied.
        destroy(root());
        seconds(0.2);
        root_.reset();
        lines.clear();
    }
}

// A repeated LoadInter writes its request line and stops there, leaving the pending SDK object in
// place. The controller depends on this when it asks a client that has already begun its own
// reload.
TEST_F(Clients, LoadWhileLoadingOnlyWritesItsLine) {
    auto* cl = client<AdsAdmobClient>("Admob");
    cl->LoadInter();
    auto* first = cl->interstitialAdView.get();
    size_t n = lines.size();
    cl->LoadInter();
    EXPECT_EQ(lines.size(), n + 1);
    EXPECT_EQ(lines.back(), "Ads: Call Load inter Admob id:");
    EXPECT_EQ(cl->interstitialAdView.get(), first);
}

TEST_F(Clients, FailedLoadsAreReportedWithTheMessageAndNotRetriedByTheClient) {
    configure({{"adx", {{"inter", {{"fill", false}, {"errorCode", 2}}}}}});
    auto* adx = client<AdsAdxClient>("Adx");
    auto* mog = client<AdsMOGClient>("MOG");
    auto* c = controller({{AdsType::AdsAdx, adx}, {AdsType::AdsMOG, mog}});
    adx->SetIdAds(ids("adx"));
    mog->SetIdAds(ids("mog"));
    // The empty table leaves the ids set above alone, and mode 3 makes Adx the preferred network.
    // The call also starts the loads, so no LoadInter is needed.
    c->SetIDAds({}, 3);
    seconds(0.15);
    EXPECT_EQ(count("Ads: Callback Inter Adx load failed! Network error (code 2)"), 1);
    EXPECT_FALSE(adx->isLoadingInter);
    EXPECT_EQ(count("Ads: Call Load inter MOG id:mog-i"), 1);
    seconds(0.15);
    EXPECT_EQ(c->loadedInter(), mog);
    EXPECT_EQ(count("Ads: Call Load inter Adx id:adx-i"), 1);
}

// On a close the client starts its own reload first and reports second. The controller then
// answers the report with another LoadInter, which finds the client loading and creates nothing
// new.
TEST_F(Clients, ClosedInterstitialReloadsBeforeTheControllerHearsOfIt) {
    auto* cl = client<AdsAdmobClient>("Admob");
    auto* c = controller({{AdsType::AdsAdmob, cl}});
    cl->SetIdAds(ids("admob"));
    c->LoadInter();
    seconds(0.2);
    c->ShowInter();
    bool reloadingAtClose = false;
    AdsController2::OnInterstitial_Closed->add({c, [&] { reloadingAtClose = cl->isLoadingInter; }});
    size_t before = lines.size();
    adsim::AdOverlay::pressClose();
    EXPECT_TRUE(reloadingAtClose);
    // The controller asks the same client again: only its line, no second SDK object.
    std::vector<std::string> after(lines.begin() + static_cast<long>(before), lines.end());
    EXPECT_EQ(std::count(after.begin(), after.end(), "Ads: Call Load inter Admob id:admob-i"), 2);
    seconds(0.2);
    // Two successes are the first load and one reload; a second SDK object from the controller's
    // request would have made it three.
    EXPECT_EQ(count("Ads: Callback Inter Admob load Successed!"), 2);
}

// The mobile clients share one rewarded SDK object, so its events could be taken by a client that
// did not ask. isSelectedAds moves to the client that loads, and only that one reacts.
TEST_F(Clients, SharedRewardedObjectEventsReachOnlyTheSelectedClient) {
    configure({{"admob", {{"reward", {{"fill", false}}}}}});
    auto* admob = client<AdsAdmobClient>("Admob");
    auto* adx = client<AdsAdxClient>("Adx");
    auto* c = controller({{AdsType::AdsAdmob, admob}, {AdsType::AdsAdx, adx}});
    admob->SetIdAds(ids("admob"));
    adx->SetIdAds(ids("adx"));
    int rewarded = 0;
    AdsController2::OnRewarded_Rewarded->add({c, [&] { ++rewarded; }});
    c->LoadRewarded();
    seconds(0.15); // Admob fails; the controller moves to Adx on the same shared object
    EXPECT_EQ(count("Ads: Callback Rewarded Admob load failed! No fill (code 3)"), 1);
    EXPECT_FALSE(admob->isSelectedAds);
    EXPECT_TRUE(adx->isSelectedAds);
    seconds(0.15);
    EXPECT_EQ(count("Ads: Callback Rewarded Adx load Successed!"), 1);
    EXPECT_EQ(count("Ads: Callback Rewarded Admob load Successed!"), 0);
    EXPECT_EQ(c->loadedVideo(), adx);
    c->ShowRewarded();
    seconds(0.6);
    EXPECT_EQ(count("Ads: Rewarded Adx rewarded!"), 1);
    EXPECT_EQ(count("Ads: Rewarded Admob rewarded!"), 0);
    EXPECT_EQ(count("Ads: Rewarded Admob closed!"), 0);
    EXPECT_EQ(rewarded, 1);
}

TEST_F(Clients, SkippedRewardedVideoClosesWithoutReward) {
    auto* cl = client<AdsMOGClient>("MOG");
    auto* c = controller({{AdsType::AdsMOG, cl}});
    cl->SetIdAds(ids("mog"));
    int rewarded = 0, closed = 0;
    AdsController2::OnRewarded_Rewarded->add({c, [&] { ++rewarded; }});
    AdsController2::OnRewarded_Closed->add({c, [&] { ++closed; }});
    c->LoadRewarded();
    seconds(0.2);
    c->ShowRewarded();
    seconds(0.1);
    adsim::AdOverlay::pressClose(); // the skip button, before the end
    EXPECT_EQ(rewarded, 0);
    // A close without a reward is a normal outcome, so code that grants something must listen to
    // the reward event and not to the close.
    EXPECT_EQ(closed, 1);
}

TEST_F(Clients, ShowBannerTwiceReplacesTheFirstBannerView) {
    auto* cl = client<AdsAdmobClient>("Admob");
    cl->SetIdAds(ids("admob"));
    cl->ShowBanner();
    auto* first = cl->bannerAdView.get();
    EXPECT_EQ(first->OnAdLoaded.size(), 1u);
    cl->ShowBanner();
    // One live view means the first one is gone, so the pointer first must not be read from here
    // on.
    EXPECT_EQ(mobileads::BannerView::liveCount(), 1);
    EXPECT_EQ(count("Ads: Call Show banner Admob id:admob-b"), 2);
    seconds(0.2);
    EXPECT_EQ(count("Ads: Callback Banner Admob load Successed!"), 1);
    EXPECT_TRUE(cl->bannerAdView->isVisible());
    cl->HideBanner();
    EXPECT_FALSE(cl->bannerAdView->isVisible());
    EXPECT_FALSE(cl->bannerAdView->isDestroyed());

    configure({{"admob", {{"banner", {{"fill", false}}}}}});
    cl->ShowBanner();
    seconds(0.2);
    EXPECT_EQ(count("Ads: Callback Banner Admob load failed! No fill (code 3)"), 1);
    seconds(1);
    EXPECT_EQ(count("Ads: Call Show banner Admob id:admob-b"), 3); // not retried
}

TEST_F(Clients, AudienceNetworkRetriesOnceThenReportsTheFailure) {
    configure({{"fan", {{"fill", false}}}});
    auto* fan = client<AdsFANClient>("FAN");
    auto* c = controller({{AdsType::AdsFAN, fan}});
    EXPECT_FALSE(fan->isEnableBanner());
    fan->SetIdAds(ids("fan"));
    EXPECT_EQ(fan->idBanner, "");
    EXPECT_EQ(fan->idInter, "fan-i");
    c->LoadInter();
    EXPECT_EQ(lines.back(), "Ads: Call Load inter FAN id:fan-i");
    seconds(0.5);
    EXPECT_EQ(count("Ads: Callback Inter FAN load failed! No fill (code 3)"), 2);
    EXPECT_EQ(count("Ads: Reload Inter FAN!"), 1);
    EXPECT_FALSE(fan->isLoadingInter);
    // The controller is told, so it is not left loading.
    EXPECT_FALSE(c->isLoadingInter);
    // Two failures were logged but the list holds one entry: the client reports only after its
    // retry has failed too.
    EXPECT_EQ(c->_listInterFailed, std::vector<AdsType>{AdsType::AdsFAN});

    // Load, succeed, then fail: the retry right is back.
    configure();
    fan->LoadInter();
    seconds(0.2);
    EXPECT_EQ(count("Ads: Callback Inter FAN load Successed!"), 1);
    EXPECT_TRUE(c->isLoadedInter); // reported to the controller
    // A success clears the flag, which allows the next failed load its one retry.
    EXPECT_FALSE(fan->isReLoadInter);
    fan->ShowInter();
    EXPECT_EQ(lines[lines.size() - 2], "Ads: Show Inter FAN true!");
    configure({{"fan", {{"fill", false}}}});
    adsim::AdOverlay::pressClose(); // closed: the client reloads, and that load fails once, retried once
    seconds(0.5);
    // One reload line from the first round and one from this; a retry flag left set would have
    // kept the count at 1.
    EXPECT_EQ(count("Ads: Reload Inter FAN!"), 2);
}

TEST_F(Clients, AudienceNetworkRewardedReportsLoadRewardAndClose) {
    auto* fan = client<AdsFANClient>("FAN");
    auto* c = controller({{AdsType::AdsFAN, fan}});
    fan->SetIdAds(ids("fan"));
    int loaded = 0, rewarded = 0, closed = 0, interClosed = 0;
    AdsController2::OnRewarded_Loaded->add({c, [&] { ++loaded; }});
    AdsController2::OnRewarded_Rewarded->add({c, [&] { ++rewarded; }});
    AdsController2::OnRewarded_Closed->add({c, [&] { ++closed; }});
    AdsController2::OnInterstitial_Closed->add({c, [&] { ++interClosed; }});
    fan->ShowRewarded();
    EXPECT_EQ(lines[lines.size() - 2], "Ads: Show Reward FAN false! (reload)");
    EXPECT_EQ(lines.back(), "Ads: Call Load reward FAN id:fan-r");
    seconds(0.2);
    EXPECT_EQ(count("Ads: Call Load Rewarded FAN id:fan-r"), 1);
    EXPECT_EQ(loaded, 1);
    // The controller can show this video because the client reported the load, although the
    // controller never requested it.
    c->ShowRewarded();
    EXPECT_EQ(count("Ads: Show Reward FAN true!"), 1);
    seconds(0.6);
    EXPECT_EQ(rewarded, 1);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(interClosed, 0);
    EXPECT_EQ(count("Ads: Call Load reward FAN id:fan-r"), 2); // reloads itself
}

// This service has no load report: it fetches videos by itself, and readiness is found by asking
// through CheckRewardedUnity(). The outcome of a show still arrives as rewarded and closed events.
TEST_F(Clients, RewardedServiceIsPolledAndReportsFinishedOrSkipped) {
    auto* u = client<AdsUnityClient>("Unity");
    auto* c = controller({{AdsType::AdsUnity, u}});
    EXPECT_EQ(count("Ads: Unity rewarded Ads intialized True"), 1);
    EXPECT_FALSE(u->isEnableInter());
    int rewarded = 0, closed = 0;
    AdsController2::OnRewarded_Rewarded->add({c, [&] { ++rewarded; }});
    AdsController2::OnRewarded_Closed->add({c, [&] { ++closed; }});
    u->ShowRewarded(); // nothing ready: nothing happens, nothing is reported
    EXPECT_EQ(closed, 0);
    EXPECT_FALSE(adsim::AdOverlay::showing());
    seconds(0.2);
    EXPECT_TRUE(c->CheckRewardedUnity());
    c->ShowRewarded();
    seconds(0.1);
    adsim::AdOverlay::pressClose(); // skipped
    EXPECT_EQ(rewarded, 0);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(c->CheckRewardedUnity());
    seconds(0.2); // the service fetched the next video by itself
    c->ShowRewarded();
    seconds(0.6);
    EXPECT_EQ(count("Ads: Rewarded Unity rewarded!"), 1);
    EXPECT_EQ(rewarded, 1);
    EXPECT_EQ(closed, 2);
    // The three lines are the show with nothing ready, the skipped one and the finished one; the
    // line is written whether or not a video is there.
    EXPECT_EQ(count("Ads: Call Show Rewarded Unity!"), 3);
}

TEST_F(Clients, RewardedServiceNotSupportedStaysUninitialised) {
    configure({{"unity", {{"supported", false}}}});
    client<AdsUnityClient>("Unity");
    engine->runFrames(1);
    EXPECT_EQ(count("Ads: Unity rewarded Ads intialized False"), 1);
}

TEST_F(Clients, DestroyedClientHearsNothingFromItsSdk) {
    auto* cl = client<AdsAdmobClient>("Admob");
    auto* fan = client<AdsFANClient>("FAN");
    cl->SetIdAds(ids("admob"));
    fan->SetIdAds(ids("fan"));
    cl->LoadInter();
    cl->LoadRewarded();
    fan->LoadInter();
    destroy(root());
    engine->runFrames(1);
    // Other tests see answers within 0.2 s, so these would have arrived by now. A handler still
    // attached to an SDK object would run on a destroyed client.
    seconds(0.3);
    EXPECT_EQ(count("Ads: Callback Inter Admob load Successed!"), 0);
    EXPECT_EQ(count("Ads: Callback Rewarded Admob load Successed!"), 0);
    EXPECT_EQ(count("Ads: Callback Inter FAN load Successed!"), 0);
}

// The services facade's handler contract: one slot per kind, refusals answered at once.
#include "GameFixture.h"

using namespace eng;

namespace {
// A facade whose ad layer accepts interstitial requests, so closes are reported later.
struct AcceptingZandro : BaseZandro {
    bool requestInterstitial(AdsNameSpace, std::optional<bool>) override { return true; }
};
// A handler bound to `owner`.
template <class F>
eng::Bound<void()> on(const Component* owner, F&& f) {
    return {owner, std::forward<F>(f)};
}
} // namespace

struct Services : test::GameFixture {};

TEST_F(Services, RefusedRequestsRunTheirHandlerBeforeReturning) {
    auto* bz = engine->createObject("Services")->addComponent<BaseZandro>();
    int closed = 0, rewarded = 0, rewardClosed = 0;
    bz->ShowInterstitial(AdsNameSpace::EndGame, on(bz, [&] { ++closed; }));
    EXPECT_EQ(closed, 1);
    bz->ShowRewardedVideo(AdsNameSpace::Gift, on(bz, [&] { ++rewarded; }), on(bz, [&] { ++rewardClosed; }));
    EXPECT_EQ(rewarded, 0);
    EXPECT_EQ(rewardClosed, 1);
    EXPECT_FALSE(bz->CheckRewarded(on(bz, [] {})));
}

TEST_F(Services, OnlyTheLatestInterstitialHandlerRunsAtTheClose) {
    auto* bz = engine->createObject("Services")->addComponent<AcceptingZandro>();
    int first = 0, second = 0;
    bz->ShowInterstitial(AdsNameSpace::EndGame, on(bz, [&] { ++first; }));
    bz->ShowInterstitial(AdsNameSpace::HomeBack, on(bz, [&] { ++second; }));
    EXPECT_EQ(first + second, 0);
    bz->OnInterstitialClosed();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    bz->OnInterstitialClosed(); // a stored handler stays until replaced
    EXPECT_EQ(second, 2);
}

TEST_F(Services, SurvivesSceneLoadsAsTheOneInstance) {
    auto* bz = engine->createObject("Services")->addComponent<BaseZandro>();
    engine->runFrames(1);
    load("Open");
    engine->runFrames(1);
    EXPECT_EQ(BaseZandro::Instance, bz);
    EXPECT_EQ(Time::targetFrameRate(), 60);
    EXPECT_EQ(bz->endgameCount, 1);
    EXPECT_EQ(bz->restartCount, 1);
    EXPECT_TRUE(bz->isHaveInternet);
}

TEST_F(Services, AHandlerMayMakeANewRequestOfItsKindFromInsideItself) {
    // The handlers capture enough state to live on the heap: running one after its slot was
    // overwritten is what the sanitizer build catches.
    std::string trail;
    const std::string pad(64, '.');
    {
        auto* bz = engine->createObject("Accepting")->addComponent<AcceptingZandro>();
        bz->ShowInterstitial(AdsNameSpace::EndGame, on(bz, [&, bz, pad] {
                                 bz->ShowInterstitial(AdsNameSpace::EndGame, on(bz, [&] { trail += "B"; }));
                                 trail += pad.size() == 64 ? "A"
                                                           : "?"; // reads its captures after its slot changed
                             }));
        bz->OnInterstitialClosed();
        bz->OnInterstitialClosed();
        EXPECT_EQ(trail, "AB");
    }
    { // refused requests answer at once, so the new request's handler runs inside the old one
        trail.clear();
        auto* bz = engine->createObject("Refusing")->addComponent<BaseZandro>();
        int depth = 0;
        bz->ShowRewardedVideo(AdsNameSpace::Gift, {}, on(bz, [&, bz, pad] {
                                  if (++depth < 3)
                                      bz->ShowRewardedVideo(AdsNameSpace::Gift, {},
                                                            on(bz, [&] { trail += "inner"; }));
                                  trail += pad.size() == 64 ? "outer" : "?";
                              }));
        EXPECT_EQ(trail, "innerouter");
    }
}

TEST_F(Services, HandlersOfAGoneOwnerDoNothing) {
    auto* bz = engine->createObject("Services")->addComponent<AcceptingZandro>();
    GameObject* asker = engine->createObject("Asker");
    int closed = 0;
    bz->ShowInterstitial(AdsNameSpace::EndGame,
                         on(asker->addComponent<Pyxa_SoundControl>(), [&] { ++closed; }));
    EXPECT_TRUE(bz->hasInterstitialHandler());
    engine->destroy(asker);
    engine->runFrames(1);
    EXPECT_FALSE(bz->hasInterstitialHandler());
    bz->OnInterstitialClosed();
    EXPECT_EQ(closed, 0);
}

TEST_F(Services, TheHudsAdvertHandlerDiesWithItsLevel) {
    auto* bz = engine->createObject("Services")->addComponent<AcceptingZandro>();
    engine->runFrames(1); // started: survives scene loads
    load("Open");
    engine->runFrames(1);
    bz->restartCount = 5; // the fifth restart asks for an advert
    hud().Restart();
    EXPECT_EQ(count("RestartAds"), 1);
    EXPECT_TRUE(bz->hasInterstitialHandler());
    engine->runFrames(2); // the restart reloads the level: a new HUD
    EXPECT_EQ(BaseZandro::Instance, bz);
    EXPECT_FALSE(bz->hasInterstitialHandler());
    bz->OnInterstitialClosed(); // reported after the level is gone: nothing runs
}

// The services facade's handler contract: one slot per kind, refusals answered at once.
#include "GameFixture.h"

using namespace eng;

namespace {
// A facade whose ad layer accepts interstitial requests, so closes are reported later.
struct AcceptingZandro : BaseZandro {
    bool requestInterstitial(AdsNameSpace) override { return true; }
};
} // namespace

struct Services : test::GameFixture {};

TEST_F(Services, RefusedRequestsRunTheirHandlerBeforeReturning) {
    auto* bz = engine->createObject("Services")->addComponent<BaseZandro>();
    int closed = 0, rewarded = 0, rewardClosed = 0;
    bz->ShowInterstitial(AdsNameSpace::EndGame, [&] { ++closed; });
    EXPECT_EQ(closed, 1);
    bz->ShowRewardedVideo(
        AdsNameSpace::Gift, [&] { ++rewarded; }, [&] { ++rewardClosed; });
    EXPECT_EQ(rewarded, 0);
    EXPECT_EQ(rewardClosed, 1);
    EXPECT_FALSE(bz->CheckRewarded([] {}));
}

TEST_F(Services, OnlyTheLatestInterstitialHandlerRunsAtTheClose) {
    auto* bz = engine->createObject("Services")->addComponent<AcceptingZandro>();
    int first = 0, second = 0;
    bz->ShowInterstitial(AdsNameSpace::EndGame, [&] { ++first; });
    bz->ShowInterstitial(AdsNameSpace::HomeBack, [&] { ++second; });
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

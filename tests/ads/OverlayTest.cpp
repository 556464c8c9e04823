// A shown advert covers the game: pause events around it, no input underneath, closed by its button
// (the pointer, keys, a scripted pad and a virtual SDL pad) or by itself after the show time; a loaded
// banner is drawn along the bottom.
#include "AdsFixture.h"
#include "engine/io/Gamepad.h"
#include "engine/render/Graphics.h"
#include "engine/render/RenderSystem.h"
#include "platform/MobileAds.h"

#include <cstring>

using namespace eng;

namespace {
struct Watcher : Component {
    std::vector<bool> pauses;
    int pointerDowns = 0, keys = 0;
    void onApplicationPause(bool p) override { pauses.push_back(p); }
    void update() override {
        pointerDowns += Input::pointerDown() ? 1 : 0;
        for (const char* k : {"Space", "Return", "Escape", "Left"})
            keys += Input::keyDown(k) ? 1 : 0;
        keys += Input::padDown("a") || Input::padDown("b") ? 1 : 0;
    }
};

struct Overlay : test::AdsFixture {
    std::unique_ptr<mobileads::InterstitialAd> ad;
    int closed = 0;
    Watcher* watcher = nullptr;
    void SetUp() override {
        AdsFixture::SetUp();
        watcher = engine->createObject("Game")->addComponent<Watcher>();
        ad = std::make_unique<mobileads::InterstitialAd>("mog", "unit-7");
        // The handler captures this without an owner to guard it, so the advert must not outlive
        // the fixture.
        ad->OnAdClosed.add(Signal::Handler::unowned([this] { ++closed; }));
        ad->LoadAd(mobileads::AdRequest::Builder().Build());
        // The load finishes only as time passes. If it has not finished by now, the assertion
        // below ends the setup and the test body is skipped.
        seconds(0.2);
        ASSERT_TRUE(ad->IsLoaded());
    }
    void TearDown() override {
        // The advert goes first, while the engine it was shown in still exists.
        ad.reset();
        AdsFixture::TearDown();
    }
    using Signal = mobileads::Signal;
    void press(Vec2 at) {
        // Down and up are sent in separate frames, so each is seen by an update of its own.
        Input::queue({InputEvent::Kind::PointerDown, at});
        engine->runFrames(1);
        Input::queue({InputEvent::Kind::PointerUp, at});
        engine->runFrames(1);
    }
};
} // namespace

TEST_F(Overlay, CoversTheGameUntilItsCloseButton) {
    configure({{"showSeconds", 100}});
    ad->Show();
    ASSERT_TRUE(adsim::AdOverlay::showing());
    EXPECT_EQ(adsim::AdOverlay::current()->network, "MOG");
    EXPECT_EQ(watcher->pauses, std::vector<bool>{true});
    EXPECT_FALSE(ad->IsLoaded()); // shown once
    press({200, 400});            // under the overlay, off its button
    Input::queue({InputEvent::Kind::KeyDown, {}, "Left"});
    engine->runFrames(2);
    EXPECT_EQ(watcher->pointerDowns, 0);
    EXPECT_EQ(watcher->keys, 0);
    EXPECT_TRUE(adsim::AdOverlay::showing());
    auto b = adsim::AdOverlay::closeButton();
    press({b.x + b.w / 2, b.y + b.h / 2});
    EXPECT_FALSE(adsim::AdOverlay::showing());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ((watcher->pauses), (std::vector<bool>{true, false}));
    press({200, 400}); // the game has its input back
    EXPECT_EQ(watcher->pointerDowns, 1);
}

// Its one button has the focus: "back" and a press of the focused widget close it as on a menu, and the
// game under it sees none of those presses.
TEST_F(Overlay, KeysAndThePadCloseItThroughItsFocusedButton) {
    configure({{"showSeconds", 100}});
    struct Case {
        InputEvent::Kind kind;
        const char* value;
    };
    for (Case c : {Case{InputEvent::Kind::PadDown, "b"}, Case{InputEvent::Kind::PadDown, "back"},
                   Case{InputEvent::Kind::PadDown, "a"}, Case{InputEvent::Kind::KeyDown, "Return"},
                   Case{InputEvent::Kind::KeyDown, "Space"}, Case{InputEvent::Kind::KeyDown, "Escape"}}) {
        SCOPED_TRACE(c.value);
        int before = closed;
        ad->LoadAd(mobileads::AdRequest::Builder().Build());
        seconds(0.2);
        ad->Show();
        ASSERT_TRUE(adsim::AdOverlay::showing());
        Input::queue({InputEvent::Kind::PadDown, {}, "dpdown"}); // a pad in use: the button is framed
        engine->runFrames(1);
        EXPECT_TRUE(adsim::AdOverlay::focusShown());
        EXPECT_TRUE(adsim::AdOverlay::showing()) << "moving the focus closes nothing";
        Input::queue({c.kind, {}, c.value});
        engine->runFrames(1);
        EXPECT_FALSE(adsim::AdOverlay::showing());
        EXPECT_EQ(closed, before + 1);
        Input::queue({c.kind == InputEvent::Kind::PadDown ? InputEvent::Kind::PadUp : InputEvent::Kind::KeyUp, {}, c.value});
        Input::queue({InputEvent::Kind::PadUp, {}, "dpdown"});
        engine->runFrames(1);
    }
    EXPECT_EQ(watcher->keys, 0);
}

// The real game-controller path: B pressed on a virtual SDL pad reaches the advert.
TEST_F(Overlay, AVirtualPadsBClosesIt) {
    configure({{"showSeconds", 100}});
    ASSERT_TRUE(Gamepads::start());
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Quiver test pad";
    int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* joy = SDL_JoystickOpen(index);
    ASSERT_NE(joy, nullptr) << SDL_GetError();
    engine->runFrames(1);
    ad->Show();
    ASSERT_TRUE(adsim::AdOverlay::showing());
    engine->runFrames(2);
    EXPECT_TRUE(adsim::AdOverlay::showing());
    SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_B, 1);
    engine->runFrames(2);
    EXPECT_FALSE(adsim::AdOverlay::showing());
    EXPECT_EQ(closed, 1);
    SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_B, 0);
    engine->runFrames(1);
    SDL_JoystickClose(joy);
    SDL_JoystickDetachVirtual(index);
    engine->runFrames(1);
}

TEST_F(Overlay, HeadlessShowClosesItselfAfterTheShowTimeAndOneShowsAtATime) {
    ad->Show();
    mobileads::InterstitialAd other("adx", "unit-8");
    other.LoadAd(mobileads::AdRequest::Builder().Build());
    // This time also counts towards the first advert's show time. It is still open 0.4 s after
    // Show and closed at 0.6 s, so the show time ends between the two.
    seconds(0.2);
    other.Show(); // another advert is on screen: refused, stays loaded
    EXPECT_TRUE(other.IsLoaded());
    EXPECT_EQ(adsim::AdOverlay::current()->unitId, "unit-7");
    seconds(0.2);
    EXPECT_EQ(closed, 0);
    seconds(0.2);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(adsim::AdOverlay::showing());
    // The overlay must release the input when it closes by the clock too, not only when its button
    // is pressed.
    EXPECT_FALSE(Input::captured());
}

TEST_F(Overlay, RewardedVideoOffersSkipUntilPlayedThenClose) {
    configure({{"showSeconds", 100}});
    // One instance serves the whole process, so it outlives this test and keeps any handler that
    // is left on it.
    auto& video = mobileads::RewardBasedVideoAd::Instance();
    int rewarded = 0, closedVideo = 0;
    int r = video.OnAdRewarded.add(mobileads::Signal::Handler::unowned([&] { ++rewarded; }));
    int c = video.OnAdClosed.add(mobileads::Signal::Handler::unowned([&] { ++closedVideo; }));
    video.LoadAd(mobileads::AdRequest::Builder().SetAccount("admob").Build(), "unit-r");
    seconds(0.2);
    // Drops the fixture's interstitial, which plays no part here.
    ad.reset();
    video.Show();
    ASSERT_TRUE(adsim::AdOverlay::showing());
    // Nearly all of the 100 s are left, so the video counts as still playing for the presses
    // below.
    EXPECT_GT(adsim::AdOverlay::remaining(), 99);
    auto close = adsim::AdOverlay::closeButton();
    press({close.x + close.w / 2, close.y + close.h / 2}); // no close button while it plays
    EXPECT_TRUE(adsim::AdOverlay::showing());
    auto skip = adsim::AdOverlay::skipButton();
    press({skip.x + skip.w / 2, skip.y + skip.h / 2});
    EXPECT_FALSE(adsim::AdOverlay::showing());
    // Skipping closes the video without granting the reward.
    EXPECT_EQ(rewarded, 0);
    EXPECT_EQ(closedVideo, 1);
    // Both handlers refer to local counters, so they are removed before those go out of scope.
    video.OnAdRewarded.remove(r);
    video.OnAdClosed.remove(c);
}

// In a window a player may never find the close button: an interstitial still ends after the show
// time, while a rewarded video waits for its close once it has played.
TEST_F(Overlay, InAWindowAnInterstitialClosesAfterTheShowTimeARewardedVideoWaits) {
    ad.reset();
    // Made while the headless one lives: it starts from its settings and data folder.
    engine = std::make_unique<Engine>(EngineOptions{.headless = false});
    ad = std::make_unique<mobileads::InterstitialAd>("mog", "unit-7");
    ad->OnAdClosed.add(Signal::Handler::unowned([this] { ++closed; }));
    ad->LoadAd(mobileads::AdRequest::Builder().Build());
    seconds(0.2);
    ad->Show();
    ASSERT_TRUE(adsim::AdOverlay::showing());
    seconds(0.4);
    EXPECT_EQ(closed, 0);
    seconds(0.2);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(adsim::AdOverlay::showing());

    auto& video = mobileads::RewardBasedVideoAd::Instance();
    video.LoadAd(mobileads::AdRequest::Builder().SetAccount("admob").Build(), "unit-r");
    seconds(0.2);
    video.Show();
    seconds(2);
    EXPECT_TRUE(adsim::AdOverlay::showing());
    EXPECT_EQ(adsim::AdOverlay::remaining(), 0);
    adsim::AdOverlay::pressClose();
    EXPECT_FALSE(adsim::AdOverlay::showing());
}

// A loaded banner covers the bottom of the screen until it is hidden or destroyed.
TEST_F(Overlay, ALoadedBannerIsDrawnAlongTheBottomUntilHidden) {
    auto* rs = engine->subsystem<RenderSystem>();
    auto frame = [rs] {
        EXPECT_TRUE(rs->drawFrame());
        SDL_Surface* s = gfx::offscreenSurface();
        std::vector<Uint32> px(static_cast<size_t>(s->w * s->h));
        for (int y = 0; y < s->h; ++y)
            std::memcpy(&px[static_cast<size_t>(y * s->w)], static_cast<Uint8*>(s->pixels) + y * s->pitch, s->w * 4u);
        return px;
    };
    const std::vector<Uint32> bare = frame();
    mobileads::BannerView banner("admob", "unit-b", mobileads::AdSize::SmartBanner, mobileads::AdPosition::Bottom);
    banner.LoadAd(mobileads::AdRequest::Builder().Build());
    EXPECT_EQ(frame(), bare) << "nothing shows before the banner has loaded";
    seconds(0.2);
    ASSERT_TRUE(banner.isVisible());
    const std::vector<Uint32> shown = frame();
    auto rect = mobileads::BannerView::bannerRect();
    EXPECT_EQ(rect.w, Screen::width());
    EXPECT_EQ(rect.y + rect.h, Screen::height());
    int covered = 0, elsewhere = 0;
    for (int y = 0; y < Screen::height(); ++y)
        for (int x = 0; x < Screen::width(); ++x) {
            size_t i = static_cast<size_t>(y * Screen::width() + x);
            (y >= rect.y ? covered : elsewhere) += shown[i] != bare[i] ? 1 : 0;
        }
    EXPECT_EQ(covered, static_cast<int>(rect.w * rect.h)) << "the strip is the banner's";
    EXPECT_EQ(elsewhere, 0);
    banner.Hide();
    EXPECT_EQ(frame(), bare);
    banner.LoadAd(mobileads::AdRequest::Builder().Build());
    seconds(0.2);
    EXPECT_NE(frame(), bare);
    banner.Destroy();
    EXPECT_EQ(frame(), bare);
}

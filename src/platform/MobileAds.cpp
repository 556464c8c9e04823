/*
 * Turns load requests into delayed results and loaded adverts into something on screen. A load
 * goes through simulateLoad(), whose timer later sets the loaded flag and raises the loaded event,
 * or raises the failure with its text. Banners draw themselves as an overlay strip, while
 * interstitials and the rewarded video hand over to AdOverlay and turn its close report into
 * events. Banner and interstitial callbacks hold a weak pointer to the object's state, so a result
 * arriving after the object has gone is dropped.
 */
#include "MobileAds.h"

#include "AdOverlay.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/io/Input.h"
#include "engine/render/Graphics.h"

#include <algorithm>
#include <cmath>

namespace mobileads {

namespace {
int g_liveBanners = 0;

// One load: after the network's latency it fills or fails; a unit without an id is an invalid request.
template <class Loaded, class Failed>
int simulateLoad(const std::string& account, const char* format, const std::string& unitId, Loaded onLoaded,
                 Failed onFailed) {
    // The outcome is settled when the load starts; settings changed during the latency do not
    // affect it.
    adsim::Behaviour b = adsim::behaviour(account, format);
    // An empty id overrides the configured fill but keeps the latency, so this failure also
    // arrives later, as "Invalid request (code 1)".
    if (unitId.empty()) {
        b.fill = false;
        b.errorCode = 1;
    }
    return adsim::after(b.latency, [b, onLoaded, onFailed] {
        if (b.fill)
            onLoaded();
        else
            onFailed(adsim::errorText(b.errorCode));
    });
}
} // namespace

std::string accountName(const std::string& account) {
    if (account == "admob") return "Admob";
    if (account == "adx") return "Adx";
    if (account == "mog") return "MOG";
    // An unknown key is shown as it is.
    return account;
}

AdRequest::Builder& AdRequest::Builder::AddTestDevice(std::string id) {
    // Empty ids are dropped, so callers can pass an unset one.
    if (!id.empty()) request_.testDevices.push_back(std::move(id));
    return *this;
}
AdRequest::Builder& AdRequest::Builder::SetAccount(std::string account) {
    request_.account = std::move(account);
    return *this;
}

// --- banner

struct BannerView::State {
    std::string account, unitId;
    bool loaded = false, visible = false, destroyed = false;
    int timer = 0;
    // -1 means no overlay is registered; show() relies on this to add or remove it just once.
    int overlay = -1;
    eng::ScaledCopy picture;

    // On screen while loaded and visible: a strip along the bottom with the creative in its middle.
    void show(bool on) {
        visible = on;
        if (!on && overlay >= 0) eng::gfx::removeOverlay(overlay), overlay = -1;
        // The overlay keeps a plain pointer to this state, so it must be removed before the state
        // dies; Destroy() does that through show(false).
        if (on && overlay < 0) overlay = eng::gfx::addOverlay(kBannerOrder, [this](SDL_Renderer* r) { draw(r); });
    }
    void draw(SDL_Renderer* r) {
        Rect b = bannerRect();
        eng::gfx::fillRect(r, {b.x, b.y, b.w, b.h}, eng::Color{0.09f, 0.08f, 0.2f, 1});
        auto sprite = eng::Resources::load<eng::Sprite>("UI/ad_banner");
        // Without a usable picture the plain strip remains, and the height check keeps the
        // division below from dividing by zero.
        if (!sprite || sprite->rect.h <= 0) return;
        // Keeps the picture's proportions at full strip height: 640 by 100 in a strip 800 wide and
        // 60 high becomes 384 wide, starting at x 208. The width never exceeds the strip's.
        float w = std::min(b.w, b.h * static_cast<float>(sprite->rect.w) / static_cast<float>(sprite->rect.h));
        eng::gfx::drawSpriteCached(r, *sprite, picture, {b.x + (b.w - w) * 0.5f, b.y, w, b.h}, eng::Color::white());
    }
    // Below a full-screen advert (its overlay order is 100000), above everything of the game.
    static constexpr int kBannerOrder = 90000;
};

BannerView::Rect BannerView::bannerRect() {
    float w = static_cast<float>(eng::Screen::width()), h = static_cast<float>(eng::Screen::height());
    // 8% of the height, held between 32 and 90 pixels: 720 gives 58, 300 gives 32 and 1440 gives
    // 90.
    float bh = std::clamp(std::round(h * 0.08f), 32.0f, 90.0f);
    return {0, h - bh, w, bh};
}

BannerView::BannerView(std::string account, std::string unitId, AdSize, AdPosition)
    : s_(std::make_shared<State>()) {
    s_->account = std::move(account);
    s_->unitId = std::move(unitId);
    ++g_liveBanners;
}
BannerView::~BannerView() {
    // Cancels the pending load and removes the overlay before the state is released.
    Destroy();
    --g_liveBanners;
}

void BannerView::LoadAd(const AdRequest&) {
    if (s_->destroyed) return;
    // A new load replaces one in flight. The loaded flag is left alone, so a banner already on
    // screen stays there meanwhile, and also if the new load fails.
    adsim::cancel(s_->timer);
    std::weak_ptr<State> w = s_;
    s_->timer = simulateLoad(
        s_->account, "banner", s_->unitId,
        [this, w] {
            // The state is checked before this is touched: once the view has been deleted the lock
            // fails and its events are not reached.
            if (auto s = w.lock(); s && !s->destroyed) {
                s->loaded = true;
                s->show(true);
                OnAdLoaded.raise();
            }
        },
        [this, w](const std::string& msg) {
            if (auto s = w.lock(); s && !s->destroyed) OnAdFailedToLoad.raise(msg);
        });
}
void BannerView::Hide() { s_->show(false); }
void BannerView::Destroy() {
    adsim::cancel(s_->timer);
    // Final: LoadAd() refuses from here on. Calling Destroy() again is harmless.
    s_->destroyed = true;
    s_->show(false);
}
bool BannerView::isLoaded() const { return s_->loaded; }
bool BannerView::isVisible() const { return s_->visible; }
bool BannerView::isDestroyed() const { return s_->destroyed; }
const std::string& BannerView::unitId() const { return s_->unitId; }
int BannerView::liveCount() { return g_liveBanners; }

// --- interstitial

struct InterstitialAd::State {
    std::string account, unitId;
    bool loaded = false, destroyed = false;
    int timer = 0;
};

InterstitialAd::InterstitialAd(std::string account, std::string unitId)
    : s_(std::make_shared<State>(State{std::move(account), std::move(unitId)})) {}
InterstitialAd::~InterstitialAd() { Destroy(); }

void InterstitialAd::LoadAd(const AdRequest&) {
    if (s_->destroyed) return;
    adsim::cancel(s_->timer);
    // Unlike a banner, the previous advert is given up as soon as a new load starts, so IsLoaded()
    // is false until that one fills.
    s_->loaded = false;
    std::weak_ptr<State> w = s_;
    s_->timer = simulateLoad(
        s_->account, "inter", s_->unitId,
        [this, w] {
            if (auto s = w.lock(); s && !s->destroyed) {
                s->loaded = true;
                OnAdLoaded.raise();
            }
        },
        [this, w](const std::string& msg) {
            if (auto s = w.lock(); s && !s->destroyed) OnAdFailedToLoad.raise(msg);
        });
}
bool InterstitialAd::IsLoaded() const { return s_->loaded && !s_->destroyed; }
void InterstitialAd::Show() {
    if (!IsLoaded()) return;
    std::weak_ptr<State> w = s_;
    bool shown = adsim::AdOverlay::show({accountName(s_->account), "Interstitial", s_->unitId, false},
                                        [this, w](bool) {
                                            // Destroying the object while its advert is on screen
                                            // leaves the advert there but silences the closed
                                            // event.
                                            if (auto s = w.lock(); s && !s->destroyed) OnAdClosed.raise();
                                        });
    // If another advert was showing, the flag stays set and Show() can be tried again later.
    if (shown) s_->loaded = false; // an interstitial is shown once
}
void InterstitialAd::Destroy() {
    adsim::cancel(s_->timer);
    s_->destroyed = true;
    s_->loaded = false;
}
const std::string& InterstitialAd::unitId() const { return s_->unitId; }

// --- the shared rewarded video

RewardBasedVideoAd& RewardBasedVideoAd::Instance() {
    static RewardBasedVideoAd r;
    return r;
}

void RewardBasedVideoAd::LoadAd(const AdRequest& request, std::string unitId) {
    // The callbacks below capture this without a weak pointer, because the one instance is static
    // and is not deleted between loads.
    adsim::cancel(timer_);
    loaded_ = false;
    unitId_ = std::move(unitId);
    account_ = request.account;
    timer_ = simulateLoad(
        account_, "reward", unitId_,
        [this] {
            loaded_ = true;
            OnAdLoaded.raise();
        },
        [this](const std::string& msg) { OnAdFailedToLoad.raise(msg); });
}
bool RewardBasedVideoAd::IsLoaded() const { return loaded_; }
void RewardBasedVideoAd::Show() {
    if (!loaded_) return;
    bool shown = adsim::AdOverlay::show({accountName(account_), "Rewarded video", unitId_, true}, [this](bool watched) {
        // The reward comes before the close, so a closed handler can already see its effect; a
        // skipped video raises just the close.
        if (watched) OnAdRewarded.raise();
        OnAdClosed.raise();
    });
    if (shown) loaded_ = false;
}
// Event handlers stay registered; just the load and its result are dropped.
void RewardBasedVideoAd::reset() {
    adsim::cancel(timer_);
    loaded_ = false;
}

} // namespace mobileads

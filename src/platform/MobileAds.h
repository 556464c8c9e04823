#pragma once
// Stand-in of the mobile-ads SDK that serves the AdMob and Ad Manager units: banner views,
// interstitials, the one process-wide rewarded-video object and ad requests. Loads finish after the
// configured latency and fill or fail as the settings say; every event arrives on the main loop.
// Each object is told which account (network key of the settings: "admob", "adx", "mog") its units
// belong to, so the stand-in can be set up per network.
#include "AdSimulation.h"

#include <memory>
#include <string>
#include <vector>

namespace mobileads {

class AdRequest {
  public:
    std::vector<std::string> testDevices;
    std::string account; // network key of the units this request is for

    class Builder;
};

class AdRequest::Builder {
  public:
    Builder& AddTestDevice(std::string id);
    Builder& SetAccount(std::string account);
    AdRequest Build() const { return request_; }

  private:
    AdRequest request_;
};

enum class AdSize { SmartBanner };
enum class AdPosition { Bottom };

using Signal = adsim::Event<>;
using MessageSignal = adsim::Event<std::string>; // failed to load, with the SDK's message

class BannerView {
  public:
    BannerView(std::string account, std::string unitId, AdSize size, AdPosition position);
    ~BannerView();
    BannerView(const BannerView&) = delete;
    BannerView& operator=(const BannerView&) = delete;
    Signal OnAdLoaded;
    MessageSignal OnAdFailedToLoad;
    void LoadAd(const AdRequest& request);
    void Hide();
    void Destroy();
    bool isLoaded() const;
    bool isVisible() const;
    bool isDestroyed() const;
    const std::string& unitId() const;
    // Banner views alive now (tests).
    static int liveCount();
    // Where a shown banner covers the game, in screen pixels: the full width along the bottom.
    struct Rect {
        float x, y, w, h;
    };
    static Rect bannerRect();

  private:
    struct State;
    std::shared_ptr<State> s_;
};

class InterstitialAd {
  public:
    InterstitialAd(std::string account, std::string unitId);
    ~InterstitialAd();
    InterstitialAd(const InterstitialAd&) = delete;
    InterstitialAd& operator=(const InterstitialAd&) = delete;
    Signal OnAdLoaded;
    MessageSignal OnAdFailedToLoad;
    Signal OnAdClosed;
    void LoadAd(const AdRequest& request);
    bool IsLoaded() const;
    // Covers the game with the loaded advert; does nothing when none is loaded.
    void Show();
    void Destroy();
    const std::string& unitId() const;

  private:
    struct State;
    std::shared_ptr<State> s_;
};

class RewardBasedVideoAd {
  public:
    // The single rewarded-video object of the process.
    static RewardBasedVideoAd& Instance();
    Signal OnAdLoaded;
    MessageSignal OnAdFailedToLoad;
    Signal OnAdRewarded;
    Signal OnAdClosed;
    // Starts a load of this unit; a new load replaces one in flight or a video not yet shown.
    void LoadAd(const AdRequest& request, std::string unitId);
    bool IsLoaded() const;
    void Show();
    // Forgets the loaded video and a load in flight (a new engine starts from nothing).
    void reset();

  private:
    RewardBasedVideoAd() = default;
    bool loaded_ = false;
    std::string unitId_, account_;
    int timer_ = 0;
};

// Display name of an account key ("admob" -> "Admob").
std::string accountName(const std::string& account);

} // namespace mobileads

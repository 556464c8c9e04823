#pragma once
// Stand-in of the Audience Network SDK: interstitials and rewarded videos created with a placement id,
// registered with the object that owns them (their handlers stay silent once it is gone). A load
// finishes after the latency of settings "ads.fan.<format>" and fills or fails; events arrive on the
// main loop.
#include "AdSimulation.h"
#include "engine/GameObject.h"

#include <functional>
#include <memory>
#include <string>

namespace audience {

class Ad {
  public:
    // Handlers (any may be empty).
    std::function<void()> DidLoad;
    std::function<void(const std::string& error)> DidFailWithError;
    std::function<void()> DidClose;

    Ad(const Ad&) = delete;
    Ad& operator=(const Ad&) = delete;
    virtual ~Ad();
    // Handlers run only while this object exists.
    void Register(const eng::GameObject& owner);
    void LoadAd();
    bool IsValid() const; // loaded and not yet shown
    // Covers the game with the loaded advert; false when none is loaded or another is showing.
    bool Show();
    const std::string& placementId() const;

  protected:
    Ad(std::string placementId, bool rewarded);
    struct State;
    std::shared_ptr<State> s_;
};

class InterstitialAd : public Ad {
  public:
    explicit InterstitialAd(std::string placementId) : Ad(std::move(placementId), false) {}
};

class RewardedVideoAd : public Ad {
  public:
    // The video was watched to its end (raised before DidClose).
    std::function<void()> DidComplete;
    explicit RewardedVideoAd(std::string placementId) : Ad(std::move(placementId), true) {}
};

} // namespace audience

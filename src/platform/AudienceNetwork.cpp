/*
 * Simulates loading and showing for both advert kinds, which differ by the rewarded flag. The
 * advert owns a State; the load timer and the overlay callback hold it weakly and check that the
 * advert and its registered owner still exist before calling a handler.
 */
#include "AudienceNetwork.h"

#include "AdOverlay.h"

namespace audience {

struct Ad::State {
    std::string placementId;
    bool rewarded = false;
    bool loaded = false;
    std::weak_ptr<eng::Life> owner;
    bool registered = false;
    int timer = 0;
    Ad* self = nullptr;

    // An advert that was never registered has no owner to lose and counts as alive.
    bool ownerAlive() const {
        if (!registered) return true;
        auto o = owner.lock();
        return o && o->alive;
    }
};

Ad::Ad(std::string placementId, bool rewarded) : s_(std::make_shared<State>()) {
    s_->placementId = std::move(placementId);
    s_->rewarded = rewarded;
    s_->self = this;
}
Ad::~Ad() {
    adsim::cancel(s_->timer);
    s_->self = nullptr;
}

void Ad::Register(const eng::GameObject& owner) {
    s_->owner = owner.lifeToken();
    s_->registered = true;
}

void Ad::LoadAd() {
    adsim::cancel(s_->timer);
    s_->loaded = false;
    adsim::Behaviour b = adsim::behaviour("fan", s_->rewarded ? "reward" : "inter");
    // Without a placement id the load fails whatever the settings say, with "Invalid request (code
    // 1)".
    if (s_->placementId.empty()) {
        b.fill = false;
        b.errorCode = 1;
    }
    std::weak_ptr<State> w = s_;
    s_->timer = adsim::after(b.latency, [w, b] {
        auto s = w.lock();
        if (!s || !s->self || !s->ownerAlive()) return;
        if (b.fill) {
            s->loaded = true;
            // The handler is copied before the call, so it may replace itself or delete the advert
            // while running.
            if (auto f = s->self->DidLoad) f();
        } else if (auto f = s->self->DidFailWithError) {
            f(adsim::errorText(b.errorCode));
        }
    });
}

bool Ad::IsValid() const { return s_->loaded; }

bool Ad::Show() {
    if (!s_->loaded) return false;
    std::weak_ptr<State> w = s_;
    bool shown = adsim::AdOverlay::show(
        {"Audience Network", s_->rewarded ? "Rewarded video" : "Interstitial", s_->placementId, s_->rewarded},
        [w](bool watched) {
            auto s = w.lock();
            if (!s || !s->self || !s->ownerAlive()) return;
            // The cast holds because only the RewardedVideoAd constructor passes true for
            // rewarded.
            if (watched && s->rewarded)
                if (auto f = static_cast<RewardedVideoAd*>(s->self)->DidComplete) f();
            // Checked again because DidComplete may have deleted the advert.
            if (s->self)
                if (auto f = s->self->DidClose) f();
        });
    if (shown) s_->loaded = false;
    return shown;
}

const std::string& Ad::placementId() const { return s_->placementId; }

} // namespace audience

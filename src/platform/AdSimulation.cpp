/*
 * Decides from the settings how a load turns out and runs delayed callbacks on the engine's
 * unscaled clock. after() just queues a callback in a list kept per engine; the subsystem
 * registered here takes out what is due once a frame and runs it. When the subsystem is destroyed,
 * it empties that list and resets the advert objects.
 */
#include "AdSimulation.h"

#include "AdOverlay.h"
#include "MobileAds.h"
#include "RewardedVideoService.h"
#include "engine/PerEngine.h"
#include "engine/Engine.h"
#include "engine/Random.h"
#include "engine/Settings.h"

#include <algorithm>

namespace adsim {

namespace {
// The narrowest path wins: for "admob", "banner" and "fill" it tries ads.admob.banner.fill, then
// ads.admob.fill, then ads.fill. Null means none of them is set.
const nlohmann::json* lookup(std::string_view network, std::string_view format, std::string_view key) {
    auto& s = eng::Settings::get();
    std::string base = "ads.";
    for (std::string path : {base + std::string(network) + "." + std::string(format) + "." + std::string(key),
                             base + std::string(network) + "." + std::string(key), base + std::string(key)})
        if (auto* v = s.find(path)) return v;
    return nullptr;
}

struct Timer {
    int id;
    // An absolute time on the now() clock, not a delay.
    double at;
    std::function<void()> fn;
};
struct Timers {
    std::vector<Timer> list;
    // Ids start at 1, so a holder can keep 0 for "no timer" and pass it to cancel() without
    // effect.
    int next = 0;
};
Timers& timers() {
    static eng::PerEngine<Timers> t; // one per engine
    return *t;
}

// Fires due timers once a frame, on the main loop, right after the input devices were sampled.
class TimerSubsystem : public eng::Subsystem {
  public:
    ~TimerSubsystem() override {
        timers().list.clear();
        AdOverlay::discard();
        // This object outlives the engine, so without the reset the next engine would find a video
        // loaded by the previous one.
        mobileads::RewardBasedVideoAd::Instance().reset();
        rewardedvideo::Advertisement::reset();
    }
    void sampleInput() override {
        double t = now();
        auto& list = timers().list;
        // Due timers leave the list before any runs, because a callback may call after() or
        // cancel() and change it. A timer added by a callback waits for the next frame, even with
        // no delay.
        std::vector<Timer> due;
        for (auto it = list.begin(); it != list.end();)
            if (it->at <= t + 1e-9) {
                due.push_back(std::move(*it));
                it = list.erase(it);
            } else {
                ++it;
            }
        // After a long frame, a timer due at 0.5 still runs before one due at 1.0; equal times
        // keep their queue order.
        std::stable_sort(due.begin(), due.end(), [](const Timer& a, const Timer& b) { return a.at < b.at; });
        for (auto& d : due)
            d.fn();
    }
};
const bool registered = [] {
    eng::Engine::registerSubsystemFactory(25, [](eng::Engine&) { return std::make_unique<TimerSubsystem>(); });
    return true;
}();
} // namespace

double now() {
    eng::Engine* e = eng::Engine::current();
    return e ? e->time.unscaledTime : 0.0;
}

Behaviour behaviour(std::string_view network, std::string_view format) {
    Behaviour b;
    // Each key is looked up separately, so fill may come from the format and latency from the
    // network. A fill that is neither boolean nor number counts as certain.
    if (auto* f = lookup(network, format, "fill")) {
        if (f->is_boolean())
            b.fill = f->get<bool>();
        else if (double p = f->is_number() ? f->get<double>() : 1.0; p <= 0.0 || p >= 1.0)
            b.fill = p >= 1.0; // certain either way: no draw from the game's random source
        else
            b.fill = eng::Random::value() < p;
    }
    if (auto* l = lookup(network, format, "latencySeconds"); l && l->is_number())
        b.latency = std::clamp(l->get<double>(), 0.0, 600.0);
    if (auto* c = lookup(network, format, "errorCode"); c && c->is_number_integer()) b.errorCode = c->get<int>();
    return b;
}

std::string errorText(int code) {
    const char* what = code == 0   ? "Internal error"
                       : code == 1 ? "Invalid request"
                       : code == 2 ? "Network error"
                       : code == 3 ? "No fill"
                                   : "Error";
    return std::string(what) + " (code " + std::to_string(code) + ")";
}

double showSeconds() {
    double s = eng::Settings::get().getDouble("ads.showSeconds", 3.0);
    // A negative setting becomes 0, which makes an advert count as played at once.
    return std::clamp(s, 0.0, 3600.0);
}

int after(double delay, std::function<void()> fn) {
    Timers& t = timers();
    t.list.push_back({++t.next, now() + std::max(delay, 0.0), std::move(fn)});
    return t.next;
}

void cancel(int id) {
    // An id that has already fired or was never given out matches nothing, so callers need not
    // check first.
    std::erase_if(timers().list, [id](const Timer& t) { return t.id == id; });
}

size_t pendingTimers() { return timers().list.size(); }

} // namespace adsim

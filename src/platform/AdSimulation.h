#pragma once
// What the advert stand-ins share: their behaviour from the settings ("ads" section), timers on the
// main loop, and the multicast events their objects raise.
#include "engine/Bound.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace adsim {

// How one network serves one format: whether a load fills, after how long, and the error of a failure.
struct Behaviour {
    bool fill = true;
    double latency = 0.5; // seconds of real time from a load to its result
    int errorCode = 3;    // reported with a failed load
};
// Reads ads.<network>.<format>.{fill,latencySeconds,errorCode}, falling back to ads.<network>.* and
// ads.*; a fill given as a number is the chance a load fills (drawn from the game's random source).
// network: "admob", "adx", "mog", "fan", "unity"; format: "banner", "inter", "reward".
Behaviour behaviour(std::string_view network, std::string_view format);
// The text an SDK reports with a failed load ("No fill (code 3)").
std::string errorText(int code);
// How long a shown advert covers the game (ads.showSeconds): a headless run closes it after this, and a
// rewarded video counts down from it.
double showSeconds();

// Real (unscaled) seconds since the running engine started: what latencies and show times count in.
double now();
// Runs fn on the main loop after `delay` seconds of real time (never within the current call, so an SDK
// result always arrives on a later frame). Returns an id for cancel().
int after(double delay, std::function<void()> fn);
void cancel(int id);
// Timers waiting (tests).
size_t pendingTimers();

// A multicast event of an SDK object. Handlers are owner-bound: one whose owner is gone is skipped.
template <class... A>
class Event {
  public:
    using Handler = eng::Bound<void(A...)>;
    int add(Handler h) {
        std::erase_if(handlers_, [](const auto& e) { return !e.second.alive(); });
        handlers_.emplace_back(++next_, std::move(h));
        return next_;
    }
    void remove(int id) {
        std::erase_if(handlers_, [id](const auto& e) { return e.first == id; });
    }
    size_t size() const { return handlers_.size(); }
    // Calls every handler present when the event was raised (a handler may add or remove others).
    void raise(A... args) const {
        auto copy = handlers_;
        for (auto& [id, h] : copy)
            h(args...);
    }

  private:
    std::vector<std::pair<int, Handler>> handlers_;
    int next_ = 0;
};

} // namespace adsim

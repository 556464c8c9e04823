#pragma once
// The controller's multicast events. Handlers are owner-bound (silent once their owner is gone);
// adding and removing swaps the handler list atomically, retried until the swap succeeds.
#include "engine/Bound.h"

#include <atomic>
#include <memory>
#include <vector>

// Handler types of the controller's events (no arguments).
using InterstitialEvent = eng::Bound<void()>;
using RewardedEvent = eng::Bound<void()>;

class AdsEvent {
  public:
    using Handler = eng::Bound<void()>;

    // Adds a handler (handlers whose owner is gone are dropped on the way); returns its id.
    int add(Handler h) {
        int id = next_.fetch_add(1) + 1;
        update([&](List& l) {
            std::erase_if(l, [](const Entry& e) { return !e.handler.alive(); });
            l.push_back({id, h});
        });
        return id;
    }
    void remove(int id) {
        update([id](List& l) { std::erase_if(l, [id](const Entry& e) { return e.id == id; }); });
    }
    void clear() {
        update([](List& l) { l.clear(); });
    }
    // Calls every handler of the list as it stands now; with none, nothing happens.
    void raise() const {
        auto l = list_.load();
        for (const Entry& e : *l)
            e.handler();
    }
    // Handlers whose owner still exists.
    size_t size() const {
        size_t n = 0;
        for (const Entry& e : *list_.load())
            n += e.handler.alive() ? 1 : 0;
        return n;
    }

  private:
    struct Entry {
        int id;
        Handler handler;
    };
    using List = std::vector<Entry>;

    template <class F>
    void update(F&& change) {
        std::shared_ptr<const List> seen = list_.load();
        for (;;) {
            auto next = std::make_shared<List>(*seen);
            change(*next);
            if (list_.compare_exchange_weak(seen, std::shared_ptr<const List>(std::move(next)))) return;
        }
    }

    std::atomic<std::shared_ptr<const List>> list_{std::make_shared<const List>()};
    std::atomic<int> next_{0};
};

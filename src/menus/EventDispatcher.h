#pragma once
// The game's event bus: a scene singleton mapping each EventID to an ordered list of callbacks.
// Callbacks are owner-bound: once the owner is gone a callback does nothing, and RemoveRedundancies
// drops it.
#include "EventID.h"
#include "engine/Bound.h"
#include "engine/Component.h"

#include <any>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

// A listener: the bound function plus an identity, so the same listener can be found again for
// removal (two callbacks are equal when they name the same owner and the same method or key).
struct EventCallback {
    using Fn = void(eng::Component* sender, const std::any& param);
    eng::Bound<Fn> fn;
    const void* target = nullptr;
    unsigned char key[2 * sizeof(void*)] = {};

    EventCallback() = default;
    // A member function of an owner component (or object): equal to any other callback of that pair.
    template <class C>
    static EventCallback method(C* owner, void (C::*m)(eng::Component*, const std::any&)) {
        EventCallback c;
        c.fn = eng::Bound<Fn>(owner, [owner, m](eng::Component* s, const std::any& p) { (owner->*m)(s, p); });
        c.target = owner;
        static_assert(sizeof(m) <= sizeof(c.key));
        std::memcpy(c.key, &m, sizeof(m));
        return c;
    }
    // Any function bound to an owner; copies of the returned value are the same callback.
    template <class O, class F>
    static EventCallback bind(const O* owner, F&& f) {
        EventCallback c;
        c.fn = eng::Bound<Fn>(owner, std::forward<F>(f));
        c.target = owner;
        std::uint64_t id = nextKey();
        std::memcpy(c.key, &id, sizeof(id));
        c.key[sizeof(c.key) - 1] = 1; // never equal to a method key of the same owner
        return c;
    }

    bool operator==(const EventCallback& o) const {
        return target == o.target && std::memcmp(key, o.key, sizeof(key)) == 0;
    }
    // Has a function whose owner still exists.
    bool alive() const { return fn.alive(); }

  private:
    // Unique across the process (engines on other threads make keys too).
    static std::uint64_t nextKey() {
        static std::atomic<std::uint64_t> k{0};
        return ++k;
    }
};

class EventDispatcher : public eng::Component {
  public:
    // The bus; creates an object "Singleton - EventDispatcher" with one when none exists.
    static EventDispatcher& Instance();
    // The bus if one exists, without creating it.
    static EventDispatcher* existing();

    void RegisterListener(EventID eventID, EventCallback callback);
    // Calls the callbacks of eventID in order; one that throws is removed for good.
    void PostEvent(EventID eventID, eng::Component* sender, const std::any& param = {});
    // Removes the first occurrence of callback; drops the list once empty.
    void RemoveListener(EventID eventID, const EventCallback& callback);
    // Drops callbacks that are empty or whose owner is gone, then the lists left empty.
    void RemoveRedundancies();
    void ClearAllListener();

    // Number of callbacks listed for eventID; whether a list exists at all.
    size_t listenerCount(EventID eventID) const;
    bool hasList(EventID eventID) const { return listeners_.count(eventID) != 0; }

    void onAttached() override;
    ~EventDispatcher() override;

  private:
    std::map<EventID, std::vector<EventCallback>> listeners_;
    bool isBus_ = false;
};

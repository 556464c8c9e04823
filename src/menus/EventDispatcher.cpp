/*
 * Keeps one bus per engine and delivers each posted event to the callbacks listed under its
 * EventID, in the order of registration. Instance() finds the bus or adds the component to a new
 * object; onAttached() enters it in the per-engine reference and the destructor takes it out
 * again. PostEvent() walks a list that its own callbacks may change, so it holds no iterator or
 * reference across a call.
 */
#include "EventDispatcher.h"

#include "engine/Data.h"
#include "engine/Engine.h"
#include "engine/Log.h"

#include <algorithm>

QUIVER_COMPONENT(EventDispatcher)

namespace {
eng::Ref<EventDispatcher>& bus() { // the engine's one bus
    static eng::PerEngine<eng::Ref<EventDispatcher>> b;
    return *b;
}
} // namespace

EventDispatcher* EventDispatcher::existing() { return bus().get(); }

EventDispatcher& EventDispatcher::Instance() {
    if (EventDispatcher* b = bus().get()) return *b;
    eng::GameObject* o = eng::Engine::get().createObject("Singleton - EventDispatcher");
    return *o->addComponent<EventDispatcher>();
}

void EventDispatcher::onAttached() {
    if (EventDispatcher* b = bus().get(); b && b != this) {
        // A second bus removes itself: listeners live on the first one.
        eng::destroy(&gameObject());
        return;
    }
    bus().reset(this);
    isBus_ = true;
}

EventDispatcher::~EventDispatcher() {
    // Only the instance that entered itself may clear the reference, so the end of a duplicate
    // leaves the first bus in place.
    if (isBus_ && bus().get() == this) bus().reset();
}

void EventDispatcher::RegisterListener(EventID eventID, EventCallback callback) {
    // Duplicates are kept: an equal callback registered twice is called twice per post and takes
    // two removals.
    listeners_[eventID].push_back(std::move(callback));
}

namespace {
std::string failureText(EventID id, const char* what) {
    return "EventDispatcher: a listener of event " + std::to_string(static_cast<int>(id)) + " failed" +
           (what ? std::string(" (") + what + ")" : std::string()) + " and is removed";
}
} // namespace

void EventDispatcher::PostEvent(EventID eventID, eng::Component* sender, const std::any& param) {
    auto it = listeners_.find(eventID);
    if (it == listeners_.end()) return;
    size_t n = it->second.size(); // listeners added during the loop wait for the next post
    // The index advances only after a call that returns. With A, B and C listed and B throwing, i
    // stays 1 while n falls from 3 to 2, and C, moved to index 1, is called next.
    for (size_t i = 0; i < n;) {
        // A callback may change the lists: look the list up again for every call.
        it = listeners_.find(eventID);
        if (it == listeners_.end() || i >= it->second.size()) return;
        // The call goes through a copy, because a listener that registers or removes others can
        // move or destroy the stored entry while it runs.
        EventCallback cb = it->second[i];
        try {
            cb.fn(sender, param);
            ++i;
            continue;
        } catch (const std::exception& e) {
            eng::log::warn(failureText(eventID, e.what()));
        } catch (...) {
            eng::log::warn(failureText(eventID, nullptr));
        }
        it = listeners_.find(eventID);
        if (it != listeners_.end()) {
            auto& list = it->second;
            // The callback may have shifted the list before it threw, so its entry is checked by
            // identity at i and otherwise searched for.
            if (i < list.size() && list[i] == cb)
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            else if (auto f = std::find(list.begin(), list.end(), cb); f != list.end())
                list.erase(f);
            if (list.empty()) listeners_.erase(it);
        }
        --n; // the next callback now sits at index i
    }
}

void EventDispatcher::RemoveListener(EventID eventID, const EventCallback& callback) {
    auto it = listeners_.find(eventID);
    if (it == listeners_.end()) return;
    auto& list = it->second;
    if (auto f = std::find(list.begin(), list.end(), callback); f != list.end()) list.erase(f);
    if (list.empty()) listeners_.erase(it);
}

void EventDispatcher::RemoveRedundancies() {
    // Going backwards keeps the indices still to be visited valid after an erase.
    for (auto& [id, list] : listeners_)
        for (size_t i = list.size(); i-- > 0;)
            if (!list[i].alive()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    // Empty lists go after the loop, since erasing a map entry inside the range-for would
    // invalidate its iterator.
    std::erase_if(listeners_, [](const auto& kv) { return kv.second.empty(); });
}

void EventDispatcher::ClearAllListener() { listeners_.clear(); }

size_t EventDispatcher::listenerCount(EventID eventID) const {
    auto it = listeners_.find(eventID);
    return it == listeners_.end() ? 0 : it->second.size();
}

/*
 * Forwards to the bus through Instance, so registering or even posting creates the bus when none
 * exists. The component passed to RegisterListener is not used.
 */
#include "EventDispatcherExtension.h"

namespace EventDispatcherExtension {

void RegisterListener(eng::Component*, EventID eventID, EventCallback callback) {
    EventDispatcher::Instance().RegisterListener(eventID, std::move(callback));
}

void PostEvent(eng::Component* sender, EventID eventID, const std::any& param) {
    EventDispatcher::Instance().PostEvent(eventID, sender, param);
}

// No payload is sent as an empty any, which a listener can detect with has_value.
void PostEvent(eng::Component* sender, EventID eventID) { PostEvent(sender, eventID, std::any{}); }

} // namespace EventDispatcherExtension

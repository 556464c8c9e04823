#pragma once
// Post to or listen on the event bus in one call from any component (the sender).
#include "EventDispatcher.h"

namespace EventDispatcherExtension {

void RegisterListener(eng::Component* sender, EventID eventID, EventCallback callback);
void PostEvent(eng::Component* sender, EventID eventID, const std::any& param);
void PostEvent(eng::Component* sender, EventID eventID);

} // namespace EventDispatcherExtension

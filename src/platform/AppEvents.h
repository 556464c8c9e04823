#pragma once
// Stand-in of the app-events SDK: initialise once, then report app activations. It records nothing
// and sends nothing; every call is a log line beginning "[app events] ".
#include <functional>

namespace appevents {

bool IsInitialized();
// Initialises the SDK; onInitialized (may be empty) runs once it is ready, on the caller's thread.
void Init(std::function<void()> onInitialized);
// Reports that the application was activated (started or resumed); ignored before Init.
void ActivateApp();
// Activations reported since the last reset.
int activations();
// Back to the uninitialised state (tests).
void reset();

} // namespace appevents

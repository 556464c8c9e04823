#pragma once
// Gamepads through SDL's game-controller API: every frame the buttons and axes of the connected
// controllers that changed are queued as input events (PadDown, PadUp, PadAxis) under SDL's names.
namespace eng::Gamepads {

// Starts SDL's game-controller subsystem. A window run does this when its engine starts; a headless
// run reads no device unless something (a test with a virtual pad) starts it. False when SDL fails.
bool start();
bool started();
// Controllers opened so far and still attached.
int connected();

} // namespace eng::Gamepads

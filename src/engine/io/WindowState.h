#pragma once
// The window's size and full-screen state, kept in the preference store so the next run opens the
// window as the last one left it ("WINDOW_WIDTH", "WINDOW_HEIGHT", "WINDOW_FULLSCREEN").
#include <functional>

namespace eng::WindowState {

constexpr int kMinWidth = 640, kMinHeight = 360;

struct Saved {
    int width = 1280, height = 720; // windowed size, at least kMinWidth x kMinHeight
    bool fullscreen = false;
};
Saved saved();
// A windowed size the player left the window at.
void saveSize(int width, int height);

bool fullscreen();
// Stores the choice and has the display apply it (a headless run only stores it).
void setFullscreen(bool on);
// The display's way to switch its window; empty: none open.
using Applier = std::function<void(bool fullscreen)>;
void setApplier(Applier f);

} // namespace eng::WindowState

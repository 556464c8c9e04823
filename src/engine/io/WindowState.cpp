/*
 * Reads and writes the window's size and full-screen flag through the global preference store, and
 * tells a registered callback when the flag is set. The same size limits apply in both directions,
 * so an out-of-range pair is neither stored nor returned.
 */
#include "WindowState.h"

#include "PrefsStore.h"

#include <algorithm>

namespace eng::WindowState {

namespace {
constexpr const char* kWidth = "WINDOW_WIDTH";
constexpr const char* kHeight = "WINDOW_HEIGHT";
constexpr const char* kFullscreen = "WINDOW_FULLSCREEN";
// Larger than any screen: a stored size past this is damaged.
constexpr int kMaxSide = 16384;

Applier& applier() {
    static Applier a;
    return a;
}
} // namespace

Saved saved() {
    PrefsStore& p = PrefsStore::global();
    Saved s;
    int w = p.getInt(kWidth, s.width), h = p.getInt(kHeight, s.height);
    // Both sides pass or fail together: a stored 1920 x 100 gives the default 1280 x 720 back, not
    // 1920 x 720.
    if (w >= kMinWidth && w <= kMaxSide && h >= kMinHeight && h <= kMaxSide) {
        s.width = w;
        s.height = h;
    }
    s.fullscreen = p.getInt(kFullscreen, 0) == 1;
    return s;
}

void saveSize(int width, int height) {
    if (width < kMinWidth || height < kMinHeight || width > kMaxSide || height > kMaxSide) return;
    PrefsStore& p = PrefsStore::global();
    p.setInt(kWidth, width);
    p.setInt(kHeight, height);
}

bool fullscreen() { return PrefsStore::global().getInt(kFullscreen, 0) == 1; }

void setFullscreen(bool on) {
    PrefsStore::global().setInt(kFullscreen, on ? 1 : 0);
    if (applier()) applier()(on);
}

void setApplier(Applier f) { applier() = std::move(f); }

} // namespace eng::WindowState

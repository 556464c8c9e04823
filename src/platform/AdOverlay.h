#pragma once
// A shown advert: a full-screen overlay over the game naming network, format and unit, with a close
// button (a rewarded video counts down and offers a skip button instead until it has played).
// While it shows, the game gets the application-pause event and no input. An interstitial closes by
// itself after the show time; a rewarded video does so only in a headless run. Its one button has the
// focus: Escape, Return, Space and the pad's a, b and back press it, as they would on a menu.
#include <functional>
#include <string>

namespace adsim {

struct AdShow {
    std::string network; // "MOG", "Audience Network", ...
    std::string format;  // "Interstitial", "Rewarded video"
    std::string unitId;
    bool rewarded = false;
};

class AdOverlay {
  public:
    // Covers the game with this advert; `closed(watchedToEnd)` runs on the main loop once it closes
    // (watchedToEnd is false for a skipped rewarded video). False when another advert is showing.
    static bool show(AdShow ad, std::function<void(bool watchedToEnd)> closed);
    static bool showing();
    static const AdShow* current();
    // Seconds left before a rewarded video counts as watched (0 for an interstitial).
    static double remaining();
    // The close button (or, for a rewarded video still playing, the skip button) pressed.
    static void pressClose();
    // Drops a showing advert without reporting it (its engine is going away).
    static void discard();
    // Screen rectangles of the buttons, in pixels (for pointer tests).
    struct Rect {
        float x, y, w, h;
        bool contains(float px, float py) const { return px >= x && px <= x + w && py >= y && py <= y + h; }
    };
    static Rect closeButton();
    static Rect skipButton();
    // Whether the focus frame is drawn around the button (keys or a pad in use).
    static bool focusShown();
};

} // namespace adsim

/*
 * Keeps at most one advert per engine over the game and hands control back when it ends. show()
 * stores the advert and its callback, then adds the overlay, captures input and pauses the
 * application. The end comes from a button press through onInput() and pressClose(), or from a
 * timer set by arm(); both lead to close(), which clears the shared State before it unpauses and
 * reports. Timers carry the generation they were set for, so one left over from an earlier advert
 * does nothing.
 */
#include "AdOverlay.h"

#include "AdSimulation.h"
#include "engine/PerEngine.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/io/Input.h"
#include "engine/render/Font.h"
#include "engine/render/Graphics.h"
#include "engine/ui/Focus.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace adsim {

namespace {
// Whether ad holds a value is the one test for "an advert is showing"; the other fields describe
// that advert.
struct State {
    std::optional<AdShow> ad;
    std::function<void(bool)> closed;
    double startedAt = 0;
    double duration = 0;
    int overlayId = -1;
    // Raised on show and again on takedown: an advert shown as 1 leaves 2 behind and the next is
    // 3, so an old timer's number never matches.
    int generation = 0;
    bool focusShown = false; // keys or a pad are in use: the focused button is framed
};
State& st() {
    static eng::PerEngine<State> s; // one per engine
    return *s;
}
// Having no current engine counts as headless.
bool headless() {
    eng::Engine* e = eng::Engine::current();
    return !e || e->options().headless;
}
// The 1e-9 slack matches the one timers fire with, so rounding cannot make a show that has just
// ended look unfinished.
bool played() { return st().ad && now() - st().startedAt >= st().duration - 1e-9; }

// Takes the advert off the screen and gives input back; returns what was shown and its close report.
std::pair<AdShow, std::function<void(bool)>> takeDown() {
    State& s = st();
    // Needs a showing advert, which both callers check. The contents are moved out first, so the
    // state is already empty when the caller runs the callback.
    std::pair<AdShow, std::function<void(bool)>> out{std::move(*s.ad), std::move(s.closed)};
    s.ad.reset();
    s.closed = nullptr;
    ++s.generation;
    if (s.overlayId >= 0) eng::gfx::removeOverlay(s.overlayId);
    s.overlayId = -1;
    eng::Input::setCapture(nullptr);
    return out;
}

// A second close finds no advert and does nothing. The callback runs last, after input and the
// pause are released, so it can show the next advert straight away.
void close(bool watched) {
    if (!st().ad) return;
    auto [ad, done] = takeDown();
    eng::log::info("[ads sdk] " + ad.network + " " + ad.format + " closed" +
                   (ad.rewarded ? (watched ? " (watched)" : " (skipped)") : ""));
    if (eng::Engine* e = eng::Engine::current()) e->setApplicationPaused(false);
    if (done) done(watched);
}

// The advert's one button (close, or skip while a rewarded video plays) has the focus: "back" and a
// press of the focused widget both take it, as on the menus.
void onInput(const eng::InputEvent& e) {
    using K = eng::InputEvent::Kind;
    // Handled before the pointer code and with an early return, so the key that presses the button
    // does not also switch the focus frame on.
    if (eng::Input::isBack(e) || eng::Input::isSubmit(e)) {
        AdOverlay::pressClose();
        return;
    }
    if (eng::Input::isKeyOrPad(e)) st().focusShown = true;
    if (e.kind == K::PointerDown) st().focusShown = false;
    // The button is taken on release; a pointer press by itself just hides the focus frame.
    if (e.kind != K::PointerUp) return;
    bool onClose = AdOverlay::closeButton().contains(e.screen.x, e.screen.y);
    bool onSkip = AdOverlay::skipButton().contains(e.screen.x, e.screen.y);
    const AdShow* ad = AdOverlay::current();
    if (!ad) return;
    // One button is live at a time: a release on the close button's place does nothing while a
    // rewarded video is still playing.
    if (ad->rewarded && !played() ? onSkip : onClose) AdOverlay::pressClose();
}

// The label is sized at half the button's height; without a font the coloured box alone is drawn.
void button(SDL_Renderer* r, eng::Font* font, const AdOverlay::Rect& b, std::string_view label, eng::Color c) {
    eng::gfx::fillRect(r, {b.x, b.y, b.w, b.h}, c);
    if (font) eng::gfx::drawText(r, *font, static_cast<int>(b.h * 0.5f), label, {b.x, b.y, b.w, b.h},
                                 eng::Color{1, 1, 1, 1}, 0, 0);
    if (st().focusShown) eng::Focus::drawFrameAround(r, {b.x, b.y, b.w, b.h});
}

void draw(SDL_Renderer* r) {
    const State& s = st();
    if (!s.ad) return;
    float w = static_cast<float>(eng::Screen::width()), h = static_cast<float>(eng::Screen::height());
    auto font = eng::Resources::load<eng::Font>("DejaVuSans-Bold");
    eng::Font* f = font.get();
    eng::gfx::fillRect(r, {0, 0, w, h}, eng::Color{0.02f, 0.03f, 0.08f, 0.92f});
    // The panel spans 0.15 to 0.85 of the width and 0.14 to 0.86 of the height. closeButton() and
    // skipButton() repeat these fractions, so a change here must be made there too.
    SDL_FRect panel{w * 0.15f, h * 0.14f, w * 0.7f, h * 0.72f};
    eng::gfx::fillRect(r, panel, s.ad->rewarded ? eng::Color{0.16f, 0.1f, 0.3f, 1} : eng::Color{0.1f, 0.22f, 0.34f, 1});
    if (f) {
        float line = h / 14;
        SDL_FRect box{panel.x, panel.y + line * 0.6f, panel.w, line * 1.4f};
        eng::gfx::drawText(r, *f, static_cast<int>(line * 0.9f), "Test advert", box, eng::Color{1, 0.85f, 0.3f, 1}, 0, 0);
        std::string lines[] = {s.ad->network, s.ad->format, "unit " + s.ad->unitId};
        for (auto& l : lines) {
            box.y += line * 1.3f;
            eng::gfx::drawText(r, *f, static_cast<int>(line * 0.6f), l, box, eng::Color{1, 1, 1, 1}, 0, 0);
        }
        if (s.ad->rewarded) {
            box.y += line * 1.5f;
            double left = AdOverlay::remaining();
            // Rounding up keeps the count from reading 0 while time is left: 2.1 seconds shows as
            // 3, 0.2 as 1.
            std::string t = left > 0 ? "Reward in " + std::to_string(static_cast<int>(std::ceil(left))) + " s"
                                     : "Reward earned";
            eng::gfx::drawText(r, *f, static_cast<int>(line * 0.7f), t, box, eng::Color{0.6f, 1, 0.6f, 1}, 0, 0);
        }
    }
    if (s.ad->rewarded && AdOverlay::remaining() > 0)
        button(r, f, AdOverlay::skipButton(), "Skip", eng::Color{0.45f, 0.45f, 0.5f, 1});
    else
        button(r, f, AdOverlay::closeButton(), "X", eng::Color{0.75f, 0.15f, 0.15f, 1});
}

// An interstitial ends by itself after the show time, in a window too; a rewarded video does so only
// in headless runs (a player closes it once it has played). Re-armed until the show is over.
void arm(int generation) {
    // Waits for the rest of the show time, not the full duration, so re-arming does not lengthen
    // the show.
    after(std::max(0.0, st().duration - (now() - st().startedAt)), [generation] {
        if (st().generation != generation || !st().ad) return;
        if (!played()) {
            arm(generation);
            return;
        }
        close(true);
    });
}
} // namespace

// A refused advert leaves the one on screen untouched, and its callback is never called.
bool AdOverlay::show(AdShow ad, std::function<void(bool)> closed) {
    State& s = st();
    if (s.ad) return false;
    s.ad = std::move(ad);
    s.closed = std::move(closed);
    s.startedAt = now();
    // Read once per show, so a changed setting takes effect with the next advert.
    s.duration = showSeconds();
    int gen = ++s.generation;
    s.overlayId = eng::gfx::addOverlay(100000, draw);
    s.focusShown = eng::Focus::shown(); // a player on keys or a pad sees where the focus is at once
    eng::Input::setCapture(onInput);
    eng::log::info("[ads sdk] " + s.ad->network + " " + s.ad->format + " shown (unit " + s.ad->unitId + ")");
    if (eng::Engine* e = eng::Engine::current()) e->setApplicationPaused(true);
    if ((headless() || !st().ad->rewarded) && st().generation == gen) arm(gen);
    return true;
}

bool AdOverlay::showing() { return st().ad.has_value(); }
// The pointer refers into the engine's state and is good until the advert is taken down.
const AdShow* AdOverlay::current() { return st().ad ? &*st().ad : nullptr; }

double AdOverlay::remaining() {
    const State& s = st();
    if (!s.ad || !s.ad->rewarded) return 0;
    // Shown at 10 with a duration of 3, it gives 1.8 at time 11.2 and stays at 0 from 13 on.
    return std::max(0.0, s.duration - (now() - s.startedAt));
}

void AdOverlay::pressClose() {
    if (!st().ad) return;
    // An interstitial counts as watched whenever it is closed; a rewarded video pressed after 1 of
    // 3 seconds reports false.
    close(!st().ad->rewarded || played());
}

// Unlike close(), this does not unpause the application either.
void AdOverlay::discard() {
    if (st().ad) takeDown();
}

bool AdOverlay::focusShown() { return st().ad && st().focusShown; }

AdOverlay::Rect AdOverlay::closeButton() {
    float w = static_cast<float>(eng::Screen::width()), h = static_cast<float>(eng::Screen::height());
    // On a 1000 by 500 screen the button is 40 pixels square at (802, 78), 8 pixels inside the
    // panel's top right corner.
    float size = h * 0.08f;
    return {w * 0.85f - size * 1.2f, h * 0.14f + size * 0.2f, size, size};
}

AdOverlay::Rect AdOverlay::skipButton() {
    float w = static_cast<float>(eng::Screen::width()), h = static_cast<float>(eng::Screen::height());
    // On a 1000 by 500 screen this is 150 by 45 pixels at (670, 360), inside the panel's lower
    // right corner.
    return {w * 0.85f - w * 0.18f, h * 0.86f - h * 0.14f, w * 0.15f, h * 0.09f};
}

} // namespace adsim

// The window (or the headless offscreen target): SDL events to input, presenting, captures.
#include "../Engine.h"
#include "../Log.h"
#include "../Runner.h"
#include "../Settings.h"
#include "../io/Input.h"
#include "../io/WindowState.h"
#include "Graphics.h"
#include "RenderSystem.h"

#include <SDL.h>

#include <cmath>
#include <string_view>

namespace eng {

namespace {

// Gives the viewport its 16:9 aspect. It is also the exact screen size of a headless run, which
// has no window to measure.
constexpr int kDesignW = 1280, kDesignH = 720;

// State shared by all the functions below, one set per process. A null window means a headless run
// or a closed display, and finger has a meaning only while fingerDown is true.
struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    bool fullscreen = false;
    bool paused = false;
    SDL_FingerID finger = 0;
    bool fingerDown = false;
};
Window& win() {
    static Window w;
    return w;
}

// The largest design-aspect rectangle centred in the drawable: the rest is letterboxed.
void updateViewport() {
    Window& w = win();
    int dw = kDesignW, dh = kDesignH;
    // A failed query or an empty drawable keeps the previous viewport and screen size.
    if (SDL_GetRendererOutputSize(w.renderer, &dw, &dh) != 0 || dw <= 0 || dh <= 0) return;
    int vw = dw, vh = dh;
    // Compares the two aspects by cross-multiplying in 64 bits, free of rounding and overflow. A
    // 1920x1200 drawable gives 1382400 against 1536000, so the width stays, the height becomes
    // 1080 and bars of 60 pixels remain above and below.
    if (static_cast<long long>(dw) * kDesignH > static_cast<long long>(dh) * kDesignW)
        vw = static_cast<int>(std::lround(dh * static_cast<double>(kDesignW) / kDesignH));
    else
        vh = static_cast<int>(std::lround(dw * static_cast<double>(kDesignH) / kDesignW));
    gfx::setViewport({(dw - vw) / 2, (dh - vh) / 2, std::max(vw, 1), std::max(vh, 1)});
    Screen::setSize(std::max(vw, 1), std::max(vh, 1));
}

// Window coordinates (points) to game screen pixels inside the viewport.
Vec2 toScreen(float x, float y) {
    Window& w = win();
    int ww = 1, wh = 1, dw = 1, dh = 1;
    SDL_GetWindowSize(w.window, &ww, &wh);
    SDL_GetRendererOutputSize(w.renderer, &dw, &dh);
    SDL_Rect vp = gfx::viewport();
    // Scales points to drawable pixels, which differ on high-DPI displays, then subtracts the
    // viewport's corner. With a 1280x800 window on a 2560x1600 drawable the viewport starts at y
    // 80, so the point (640, 400) becomes (1280, 720). A point on the bars lands outside the
    // screen range, possibly below zero.
    return {x * dw / std::max(ww, 1) - vp.x, y * dh / std::max(wh, 1) - vp.y};
}

std::string keyName(SDL_Keycode k) {
    // SDL has a separate name for the keypad's Enter; here both keys count as one.
    if (k == SDLK_KP_ENTER) return "Return";
    // SDL's names are the engine's: "A".."Z", "Escape", "Return", "Backspace", "Space", "Left", "F3".
    return SDL_GetKeyName(k);
}

void setPaused(Engine& e, bool paused) {
    // Minimising can bring both a focus loss and a minimise event, so the engine is told only when
    // the state really changes.
    if (win().paused == paused) return;
    win().paused = paused;
    e.setApplicationPaused(paused);
}

// On failure fills error and returns false. A headless run returns before any SDL call, leaving
// window and renderer null, which pumpEvents, present and close all check for.
bool open(Engine& e, const RunOptions& o, std::string& error) {
    RenderSystem::setDebugDraw(o.debugDraw);
    if (o.headless) {
        // The offscreen target (a frame of pixels) is made by the first frame drawn, for a capture.
        Screen::setSize(kDesignW, kDesignH);
        return true;
    }
    Window& w = win();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("cannot start SDL video: ") + SDL_GetError();
        return false;
    }
    // SDL reads this hint when a texture is created, so it has to be set before the first one; "1"
    // selects linear filtering.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    // The window opens as the last run left it.
    WindowState::Saved saved = WindowState::saved();
    w.fullscreen = saved.fullscreen;
    w.window = SDL_CreateWindow("Quiver", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, saved.width, saved.height,
                                SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                                    (saved.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    if (!w.window) {
        error = std::string("cannot create the window: ") + SDL_GetError();
        return false;
    }
    // The offscreen video driver has no GPU: blit on the CPU there, as headless runs do.
    const char* driver = SDL_GetCurrentVideoDriver();
    bool offscreen = driver && std::string_view(driver) == "offscreen";
    if (offscreen)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    else
        w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_ACCELERATED);
    // Also the fallback when the accelerated renderer could not be created.
    if (!w.renderer) w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
    if (!w.renderer) {
        error = std::string("cannot create a renderer: ") + SDL_GetError();
        SDL_DestroyWindow(w.window);
        w.window = nullptr;
        return false;
    }
    gfx::setRenderer(w.renderer);
    // Must come after the renderer exists, because it measures the renderer's output.
    updateViewport();
    log::info("Window " + std::to_string(saved.width) + "x" + std::to_string(saved.height) +
              (saved.fullscreen ? " full screen" : ""));
    // After opening, this is the one place where the fullscreen flag changes. F11 asks for the
    // opposite of that flag, so the flag has to follow the window's real mode.
    WindowState::setApplier([](bool on) {
        Window& wnd = win();
        if (!wnd.window || wnd.fullscreen == on) return;
        wnd.fullscreen = on;
        SDL_SetWindowFullscreen(wnd.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        updateViewport();
    });
    // Makes SDL send the SDL_TEXTINPUT events that pumpEvents turns into Text input; close ends
    // it.
    SDL_StartTextInput();
    return true;
}

// Returns false once quitting is asked for, leaving any later events unread. Without a window
// there is nothing to poll and the run goes on.
bool pumpEvents(Engine& e) {
    Window& w = win();
    if (!w.window) return true;
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        switch (ev.type) {
        case SDL_QUIT:
            return false;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // SDL also makes mouse events out of touches. The finger cases below handle those, so
            // without this test a tap would be queued twice.
            if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT) break;
            Input::queue(
                {ev.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Kind::PointerDown : InputEvent::Kind::PointerUp,
                 toScreen(static_cast<float>(ev.button.x), static_cast<float>(ev.button.y)),
                 {}});
            break;
        case SDL_MOUSEMOTION:
            if (ev.motion.which == SDL_TOUCH_MOUSEID) break;
            Input::queue({InputEvent::Kind::PointerMove,
                          toScreen(static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y)),
                          {}});
            break;
        case SDL_MOUSEWHEEL: {
            if (ev.wheel.which == SDL_TOUCH_MOUSEID || ev.wheel.y == 0) break;
            // A flipped wheel reports its movement negated, so -2 becomes 2 steps here. Purely
            // horizontal scrolling has been dropped above.
            int steps = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -ev.wheel.y : ev.wheel.y;
            Input::queue({InputEvent::Kind::Wheel, {}, {}, static_cast<float>(steps)});
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // The first finger down is the pointer until it lifts.
            if (ev.type == SDL_FINGERDOWN && !w.fingerDown) {
                w.fingerDown = true;
                w.finger = ev.tfinger.fingerId;
            } else if (!w.fingerDown || ev.tfinger.fingerId != w.finger) {
                // Drops further fingers, and a motion or lift that comes while no finger is
                // tracked.
                break;
            }
            int ww = 1, wh = 1;
            SDL_GetWindowSize(w.window, &ww, &wh);
            // SDL gives finger positions as fractions of the window, so 0.5 of a 1280-point width
            // becomes 640 before toScreen converts it.
            Vec2 p = toScreen(ev.tfinger.x * ww, ev.tfinger.y * wh);
            auto kind = ev.type == SDL_FINGERDOWN ? InputEvent::Kind::PointerDown
                        : ev.type == SDL_FINGERUP ? InputEvent::Kind::PointerUp
                                                  : InputEvent::Kind::PointerMove;
            // Only a new touch can become the pointer next; a second finger already resting on the
            // screen does not take over.
            if (ev.type == SDL_FINGERUP) w.fingerDown = false;
            Input::queue({kind, p, {}});
            break;
        }
        case SDL_KEYDOWN:
            // A held key yields a single KeyDown.
            if (ev.key.repeat) break;
            if (ev.key.keysym.sym == SDLK_F11) {
                WindowState::setFullscreen(!w.fullscreen);
            } else if (ev.key.keysym.sym == SDLK_F3 && Settings::get().getBool("developer.physicsOverlayKey", false)) {
                RenderSystem::setDebugDraw(!RenderSystem::debugDraw()); // a development aid
            }
            // F11 and F3 are queued as well, after their own effect.
            Input::queue({InputEvent::Kind::KeyDown, {}, keyName(ev.key.keysym.sym)});
            break;
        case SDL_KEYUP:
            Input::queue({InputEvent::Kind::KeyUp, {}, keyName(ev.key.keysym.sym)});
            break;
        case SDL_TEXTINPUT:
            Input::queue({InputEvent::Kind::Text, {}, ev.text.text});
            break;
        case SDL_WINDOWEVENT:
            switch (ev.window.event) {
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_RESIZED:
                updateViewport();
                // SIZE_CHANGED also comes for changes the program makes itself, so only RESIZED
                // saves a size. A full-screen or maximised size is left out, since it would
                // replace the plain window size that the next run opens with.
                if (ev.window.event == SDL_WINDOWEVENT_RESIZED && !w.fullscreen &&
                    !(SDL_GetWindowFlags(w.window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED)))
                    WindowState::saveSize(ev.window.data1, ev.window.data2);
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
            case SDL_WINDOWEVENT_MINIMIZED:
                setPaused(e, true);
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
            case SDL_WINDOWEVENT_RESTORED:
                setPaused(e, false);
                break;
            default:
                break;
            }
            break;
        default:
            break;
        }
    }
    return true;
}

void present(Engine&) {
    if (win().renderer) SDL_RenderPresent(win().renderer);
}

// Draws a frame of its own before saving, so it needs no earlier present. Without a RenderSystem,
// or when drawing fails, nothing is saved and the result is false.
bool capture(Engine& e, const std::string& path) {
    RenderSystem* rs = e.subsystem<RenderSystem>();
    return rs && rs->drawFrame() && rs->saveFrame(path);
}

void close(Engine&) {
    Window& w = win();
    if (w.renderer) {
        // Graphics lets go of the renderer before it is destroyed, and the renderer goes before
        // its window.
        gfx::setRenderer(nullptr);
        SDL_DestroyRenderer(w.renderer);
        w.renderer = nullptr;
    }
    WindowState::setApplier(nullptr);
    if (w.window) {
        SDL_StopTextInput();
        SDL_DestroyWindow(w.window);
        w.window = nullptr;
        // Video stays initialised: quitting it unloads the GL driver libraries with their caches.
    }
    gfx::closeOffscreen();
}

// The initialiser runs once during static initialisation and hands over the functions by position,
// so their order in the braces matters.
const bool registered = [] {
    setDisplayBackend({open, pumpEvents, present, capture, close});
    return true;
}();

} // namespace
} // namespace eng

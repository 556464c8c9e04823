#include "Gamepad.h"

#include "../Engine.h"
#include "../Log.h"
#include "Input.h"

#include <SDL.h>

#include <array>
#include <cmath>
#include <vector>

namespace eng {

namespace {

// An axis must move this much (of its full range) before a change is queued.
constexpr float kAxisStep = 0.01f;

struct Pad {
    SDL_GameController* controller = nullptr;
    SDL_JoystickID id = -1;
    std::array<bool, SDL_CONTROLLER_BUTTON_MAX> buttons{};
    std::array<float, SDL_CONTROLLER_AXIS_MAX> axes{};
};

struct Pads {
    bool started = false;
    std::vector<Pad> open;
};
Pads& pads() {
    static Pads p;
    return p;
}

float axisValue(SDL_GameController* c, SDL_GameControllerAxis a) {
    float v = static_cast<float>(SDL_GameControllerGetAxis(c, a)) / 32767.0f;
    return std::clamp(v, -1.0f, 1.0f);
}

// Opens controllers that appeared and drops those that went; a pad that goes lets go of its buttons.
void refresh() {
    Pads& p = pads();
    for (auto it = p.open.begin(); it != p.open.end();) {
        if (SDL_GameControllerGetAttached(it->controller)) {
            ++it;
            continue;
        }
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
            if (it->buttons[b])
                Input::queue({InputEvent::Kind::PadUp, {},
                              SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(b))});
        log::info("Gamepad removed");
        SDL_GameControllerClose(it->controller);
        it = p.open.erase(it);
    }
    int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i) {
        if (!SDL_IsGameController(i)) continue;
        SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        if (std::any_of(p.open.begin(), p.open.end(), [&](const Pad& d) { return d.id == id; })) continue;
        SDL_GameController* c = SDL_GameControllerOpen(i);
        if (!c) continue;
        const char* name = SDL_GameControllerName(c);
        log::info(std::string("Gamepad connected: ") + (name ? name : "unnamed"));
        p.open.push_back({c, id});
    }
}

// Queues what changed on one pad since the last frame.
void sample(Pad& pad) {
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
        bool down = SDL_GameControllerGetButton(pad.controller, static_cast<SDL_GameControllerButton>(b)) != 0;
        if (down == pad.buttons[b]) continue;
        pad.buttons[b] = down;
        Input::queue({down ? InputEvent::Kind::PadDown : InputEvent::Kind::PadUp, {},
                      SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(b))});
    }
    for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a) {
        auto axis = static_cast<SDL_GameControllerAxis>(a);
        float v = axisValue(pad.controller, axis);
        // Small moves are noise, but a stick coming to rest is always reported.
        if (std::fabs(v - pad.axes[a]) < kAxisStep && !(v == 0 && pad.axes[a] != 0)) continue;
        pad.axes[a] = v;
        Input::queue({InputEvent::Kind::PadAxis, {}, SDL_GameControllerGetStringForAxis(axis), v});
    }
}

// Reads the controllers before the frame's input step applies what was queued.
class GamepadSubsystem : public Subsystem {
  public:
    explicit GamepadSubsystem(Engine& e) {
        if (!e.options().headless) Gamepads::start();
    }
    void sampleInput() override {
        if (!pads().started) return;
        SDL_GameControllerUpdate();
        refresh();
        for (Pad& p : pads().open)
            sample(p);
    }
};

const bool registered = [] {
    Engine::registerSubsystemFactory(15, [](Engine& e) { return std::make_unique<GamepadSubsystem>(e); });
    return true;
}();

} // namespace

namespace Gamepads {

bool start() {
    Pads& p = pads();
    if (p.started) return true;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        log::warn(std::string("Gamepads: cannot start SDL's game controllers: ") + SDL_GetError());
        return false;
    }
    p.started = true;
    return true;
}

bool started() { return pads().started; }

int connected() { return static_cast<int>(pads().open.size()); }

} // namespace Gamepads

} // namespace eng

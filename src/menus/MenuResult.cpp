// The "menu" part of a headless run's RESULT line: the panel shown and, while the level selection
// shows, which level buttons are open; the player's settings.
#include "Pyxa_LevelScelection.h"
#include "Pyxa_LevelUnlock.h"
#include "Pyxa_MainMenu.h"
#include "core/AudioSettings.h"
#include "engine/Engine.h"
#include "engine/io/WindowState.h"

#include <nlohmann/json.hpp>

namespace {
const bool registered = [] {
    eng::Engine::registerResultProvider("menu", [](eng::Engine& e, nlohmann::json& out) {
        auto* menu = e.findObjectOfType<Pyxa_MainMenu>();
        if (!menu) return false;
        out = {{"panel", menu->shownPanel()},
               {"settings",
                {{"soundVolume", audio::soundVolume()},
                 {"musicVolume", audio::musicVolume()},
                 {"fullscreen", eng::WindowState::fullscreen()}}}};
        auto* selection = e.findObjectOfType<Pyxa_LevelScelection>();
        if (!selection) return true;
        nlohmann::json open = nlohmann::json::array(), locked = nlohmann::json::array();
        for (const auto& b : selection->buttons()) {
            if (!b) continue;
            auto* unlock = b->getComponent<Pyxa_LevelUnlock>();
            if (unlock && !unlock->hasStarted()) continue; // not evaluated yet
            (!unlock || unlock->isOpen() ? open : locked).push_back(b->name);
        }
        out["openLevels"] = open;
        out["lockedLevels"] = locked;
        out["pages"] = selection->pageCount();
        return true;
    });
    return true;
}();
} // namespace

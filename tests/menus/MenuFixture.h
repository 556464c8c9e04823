#pragma once
// Menu fixtures: the game fixture on the real assets plus key presses, clicks and the menu's parts.
#include "../game/GameFixture.h"
#include "menus/Pyxa_LevelScelection.h"
#include "menus/Pyxa_LevelUnlock.h"
#include "menus/Pyxa_MainMenu.h"

namespace test {

struct MenuFixture : GameFixture {
    void press(const std::string& key) {
        eng::Input::queue({eng::InputEvent::Kind::KeyDown, {}, key});
        engine->runFrames(1);
        eng::Input::queue({eng::InputEvent::Kind::KeyUp, {}, key});
        engine->runFrames(1);
    }
    void loadMenuScene(const std::string& file) {
        std::string path = QUIVER_TEST_DATA; // appended: GCC 12 warns falsely on a + chain here
        path += "/menus/fixtures/" + file + ".json";
        engine->loadSceneNow(path);
    }
    Pyxa_MainMenu& menu() { return *engine->findObjectOfType<Pyxa_MainMenu>(); }
    eng::GameObject* obj(const std::string& path) { return engine->find(path); }
    bool shown(const std::string& path) {
        eng::GameObject* o = obj(path);
        return o && o->activeInHierarchy();
    }
    // Opens the level selection of a freshly loaded main menu and lets its buttons start.
    Pyxa_LevelScelection& openSelection() {
        load("MainMenu");
        menu().PlayButton();
        engine->runFrames(2);
        return *engine->findObjectOfType<Pyxa_LevelScelection>();
    }
    // Open level buttons by scene name.
    std::vector<std::string> openLevels(Pyxa_LevelScelection& s) {
        std::vector<std::string> out;
        for (auto& b : s.buttons())
            if (b && b->getComponent<Pyxa_LevelUnlock>()->isOpen()) out.push_back(b->name);
        return out;
    }
};

} // namespace test

#pragma once
// Shows an authored screen exactly while the main menu shows one of its panels ("shop": the menu is
// hidden by the shop button until the shop's back button or Escape brings it back).
#include "engine/Data.h"

#include <string>

class Pyxa_MainMenu;

class MenuPanelFollower : public eng::Component {
  public:
    eng::Ref<Pyxa_MainMenu> menu; // default: the scene's main menu
    std::string panel = "shop";   // a value of Pyxa_MainMenu::shownPanel()
    eng::Ref<eng::GameObject> target;

    void start() override;
    void lateUpdate() override;

    static void describe(eng::Describe<MenuPanelFollower>& d) {
        d.field("menu", &MenuPanelFollower::menu)
            .field("panel", &MenuPanelFollower::panel)
            .field("target", &MenuPanelFollower::target);
    }
};

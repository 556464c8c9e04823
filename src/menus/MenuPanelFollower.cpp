/*
 * Matches the active state of target to whether the menu's shown panel equals panel, calling
 * setActive() only on a change.
 */
#include "MenuPanelFollower.h"

#include "Pyxa_MainMenu.h"

QUIVER_COMPONENT(MenuPanelFollower)

void MenuPanelFollower::start() {
    if (!menu) menu = eng::findObjectOfType<Pyxa_MainMenu>();
    lateUpdate();
}

void MenuPanelFollower::lateUpdate() {
    if (!target || !menu) return;
    bool on = menu->shownPanel() == panel;
    if (target->activeSelf() != on) target->setActive(on);
}

/*
 * Switches the menu's panels by setting objects active and works out the current panel from those
 * same flags, with no separate state to keep in step. Escape runs the same methods as the buttons,
 * chosen by what shownPanel() answers. An unset panel reference is skipped when switching and
 * counts as hidden when asked.
 */
#include "Pyxa_MainMenu.h"

#include "core/ModalPopups.h"

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/Settings.h"
#include "engine/io/Input.h"
#include "engine/io/PrefsStore.h"
#include "engine/ui/Tween.h"

QUIVER_COMPONENT(Pyxa_MainMenu)

using namespace eng;

namespace {
void setShown(const Ref<GameObject>& o, bool on) {
    if (o) o->setActive(on);
}
bool shown(const Ref<GameObject>& o) { return o && o->activeSelf(); }
// Drops in from local y = fromY to the authored place (x is not animated).
void enterFrom(const Ref<GameObject>& o, float fromY) {
    if (!o) return;
    float y = o->transform().localPosition().y;
    // moveFrom() takes an offset from the authored place: with an authored y of 120 and fromY =
    // 1000 the offset is 880, so the object starts at 1000.
    Tween::moveFrom(o.get(), {0, fromY - y}, 1.0f, Ease::BounceIn);
}
} // namespace

void Pyxa_MainMenu::awake() {
    setShown(MenuUi, true);
    setShown(ExitUI, false);
    setShown(Loading, false);
    setShown(LevelSelectionUi, false);
    setShown(SettingsUi, false);
    enterFrom(MenuPlayButton, -500);
    enterFrom(Title, 1000);
}

void Pyxa_MainMenu::update() {
    if (Input::keyDown("Escape") && !core::ModalPopups::anyOpen()) { // a popup on top takes it
        // The panel is read once and one branch runs, so a single press goes back one step.
        // "settings" and "loading" have no branch, and Escape changes nothing for them here.
        std::string panel = shownPanel();
        if (panel == "exit")
            ExitNo();
        else if (panel == "levelSelection")
            LevelBackButton();
        else if (panel == "menu")
            ExitButton();
        else if (panel == "shop")
            ShopBackButton();
    }
    // Deleting every stored value is a development aid, off unless the setting turns it on.
    if (Input::keyDown("D") && Settings::get().getBool("developer.deleteAllKey", false)) {
        PrefsStore::global().deleteAll();
        log::info("Deleted every stored preference");
    }
}

std::string Pyxa_MainMenu::shownPanel() const {
    // The order decides when several panels are active: the settings open over the menu, so they
    // are tested before it. With none active the answer is "shop".
    if (shown(SettingsUi)) return "settings";
    if (shown(ExitUI)) return "exit";
    if (shown(Loading)) return "loading";
    if (shown(LevelSelectionUi)) return "levelSelection";
    if (shown(MenuUi)) return "menu";
    return "shop";
}

void Pyxa_MainMenu::PlayButton() {
    setShown(MenuUi, false);
    setShown(LevelSelectionUi, true);
}

void Pyxa_MainMenu::LevelBackButton() {
    setShown(MenuUi, true);
    setShown(LevelSelectionUi, false);
}

// Hiding the menu while no other panel is active is what makes shownPanel() answer "shop", the
// value MenuPanelFollower compares with by default.
void Pyxa_MainMenu::ShopButton() { setShown(MenuUi, false); }

void Pyxa_MainMenu::ShopBackButton() { setShown(MenuUi, true); }

void Pyxa_MainMenu::MoreButton() {
    std::string link = Settings::get().getString("storeLinks.developerPage");
    if (link.empty()) {
        log::warn("MoreButton: no developer page is set (storeLinks.developerPage)");
        return;
    }
    platform::openURL(link); // logged always; launched only with a display and outside headless runs
}

void Pyxa_MainMenu::ExitButton() {
    setShown(ExitUI, true);
    setShown(MenuUi, false);
    // The dialog grows in like the game's popups.
    if (GameObject* frame = ExitUI ? ExitUI->find("Panel") : nullptr) {
        // scaleTo() is given only the end scale, so the starting half size has to be set first.
        frame->transform().setLocalScale({0.5f, 0.5f});
        Tween::scaleTo(frame, {1, 1}, 0.3f, Ease::BackOut);
    }
}

void Pyxa_MainMenu::ExitYes() { platform::quit(); }

void Pyxa_MainMenu::ExitNo() {
    setShown(MenuUi, true);
    setShown(ExitUI, false);
}

#pragma once
// The main menu: its panels, the title entrance, the exit dialog and the more-games link.
// Escape goes back one step (selection -> menu -> exit dialog -> menu; shop -> menu).
#include "engine/Data.h"

class Pyxa_MainMenu : public eng::Component {
  public:
    eng::Ref<eng::GameObject> MenuUi;
    eng::Ref<eng::GameObject> LevelSelectionUi;
    eng::Ref<eng::GameObject> ExitUI;
    eng::Ref<eng::GameObject> Loading;
    eng::Ref<eng::GameObject> MenuPlayButton;
    eng::Ref<eng::GameObject> Title;
    eng::Ref<eng::GameObject> SettingsUi; // the settings panel, opened over the menu

    void awake() override;
    void update() override;

    void PlayButton();
    void LevelBackButton();
    void ShopButton();
    void ShopBackButton();
    void MoreButton();
    void ExitButton();
    void ExitYes();
    void ExitNo();

    // Which panel shows: "settings", "menu", "levelSelection", "exit", "loading" or "shop" (menu hidden).
    std::string shownPanel() const;

    static void describe(eng::Describe<Pyxa_MainMenu>& d) {
        d.field("MenuUi", &Pyxa_MainMenu::MenuUi)
            .field("LevelSelectionUi", &Pyxa_MainMenu::LevelSelectionUi)
            .field("ExitUI", &Pyxa_MainMenu::ExitUI)
            .field("Loading", &Pyxa_MainMenu::Loading)
            .field("MenuPlayButton", &Pyxa_MainMenu::MenuPlayButton)
            .field("Title", &Pyxa_MainMenu::Title)
            .field("SettingsUi", &Pyxa_MainMenu::SettingsUi);
        d.method("PlayButton", &Pyxa_MainMenu::PlayButton)
            .method("LevelBackButton", &Pyxa_MainMenu::LevelBackButton)
            .method("ShopButton", &Pyxa_MainMenu::ShopButton)
            .method("ShopBackButton", &Pyxa_MainMenu::ShopBackButton)
            .method("MoreButton", &Pyxa_MainMenu::MoreButton)
            .method("ExitButton", &Pyxa_MainMenu::ExitButton)
            .method("ExitYes", &Pyxa_MainMenu::ExitYes)
            .method("ExitNo", &Pyxa_MainMenu::ExitNo);
    }
};

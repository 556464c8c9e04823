#pragma once
// The settings panel of the main menu and the pause panel: sound and music volume, full screen, and
// resetting the progress after a confirmation. Everything is kept in the preference store. Escape
// closes the confirmation, then the panel.
#include "engine/Data.h"
#include "engine/ui/Slider.h"

class SettingsPanel : public eng::Component {
  public:
    eng::Ref<eng::GameObject> frame;        // grows in when the panel opens
    eng::Ref<eng::Slider> soundVolume;
    eng::Ref<eng::Slider> musicVolume;
    eng::Ref<eng::GameObject> fullscreenOn; // shown while the window is full screen
    eng::Ref<eng::GameObject> confirm;      // the reset confirmation

    void awake() override;
    void onEnable() override;
    void update() override;

    void Open();
    void Close();
    // Stores both sliders' values (bound to their changes).
    void ApplyVolumes();
    void ToggleFullscreen();
    void AskReset();
    void ConfirmReset();
    void CancelReset();

    // The stored progress: every level's completion and best stars.
    static void resetProgress();

    static void describe(eng::Describe<SettingsPanel>& d) {
        d.field("frame", &SettingsPanel::frame)
            .field("soundVolume", &SettingsPanel::soundVolume)
            .field("musicVolume", &SettingsPanel::musicVolume)
            .field("fullscreenOn", &SettingsPanel::fullscreenOn)
            .field("confirm", &SettingsPanel::confirm);
        d.method("Open", &SettingsPanel::Open)
            .method("Close", &SettingsPanel::Close)
            .method("ApplyVolumes", &SettingsPanel::ApplyVolumes)
            .method("ToggleFullscreen", &SettingsPanel::ToggleFullscreen)
            .method("AskReset", &SettingsPanel::AskReset)
            .method("ConfirmReset", &SettingsPanel::ConfirmReset)
            .method("CancelReset", &SettingsPanel::CancelReset);
    }

  private:
    void show();
    bool showing_ = false;
    long long openedAt_ = -1; // the Escape that opened it (from the pause panel) is not a close
};

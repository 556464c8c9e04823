/*
 * Copies the stored volumes and the window mode into the widgets each time the panel is enabled,
 * and writes slider changes back as they happen. Opening and closing only switch the object's
 * active state, so the set-up hangs on the enable hook. A flag shared by the refresh and the
 * slider handler keeps the refresh from being stored as user input.
 */
#include "SettingsPanel.h"

#include "Pyxa_LevelScelection.h"
#include "core/AudioSettings.h"
#include "core/LevelStars.h"
#include "core/ModalPopups.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/io/Input.h"
#include "engine/io/PrefsStore.h"
#include "engine/io/WindowState.h"
#include "engine/ui/Tween.h"

QUIVER_COMPONENT(SettingsPanel)

using namespace eng;

void SettingsPanel::awake() { core::ModalPopups::add(this); }

void SettingsPanel::onEnable() {
    openedAt_ = Time::frameCount();
    // A confirmation left open when the panel was last closed must not show at the next opening.
    if (confirm) confirm->setActive(false);
    show();
    // Grows in like the game's popups; on real time, so it also opens over the paused game.
    if (frame) {
        frame->transform().setLocalScale({0.5f, 0.5f});
        Tween::scaleTo(frame.get(), {1, 1}, 0.3f, Ease::BackOut).setUnscaled();
    }
}

void SettingsPanel::update() {
    if (Time::frameCount() != openedAt_ && Input::keyDown("Escape")) {
        Input::consumeKey("Escape"); // the screen under the panel does not see it
        if (confirm && confirm->activeSelf())
            CancelReset();
        else
            Close();
    }
}

void SettingsPanel::show() {
    // Setting the first slider can call ApplyVolumes while the second still holds its old value;
    // the flag stops that value from overwriting the stored one.
    showing_ = true;
    if (soundVolume) soundVolume->setValue(audio::soundVolume());
    if (musicVolume) musicVolume->setValue(audio::musicVolume());
    if (fullscreenOn) fullscreenOn->setActive(WindowState::fullscreen());
    showing_ = false;
}

void SettingsPanel::Open() { gameObject().setActive(true); }

void SettingsPanel::Close() { gameObject().setActive(false); }

void SettingsPanel::ApplyVolumes() {
    if (showing_) return; // the sliders are being set from the store
    // Compared in whole percent: a slider at 0.704 over a stored 0.70 gives 70 on both sides and
    // writes nothing.
    if (soundVolume && std::lround(soundVolume->value * 100) != std::lround(audio::soundVolume() * 100))
        audio::setSoundVolume(soundVolume->value);
    if (musicVolume && std::lround(musicVolume->value * 100) != std::lround(audio::musicVolume() * 100))
        audio::setMusicVolume(musicVolume->value);
}

void SettingsPanel::ToggleFullscreen() {
    WindowState::setFullscreen(!WindowState::fullscreen());
    show();
}

void SettingsPanel::AskReset() {
    if (confirm) confirm->setActive(true);
}

void SettingsPanel::CancelReset() {
    if (confirm) confirm->setActive(false);
}

void SettingsPanel::ConfirmReset() {
    // The keys must be gone before the scene is loaded again, or its buttons would read the old
    // locks.
    resetProgress();
    CancelReset();
    // The level buttons read their locks when they are built: the menu is built again.
    Engine& e = Engine::get();
    if (e.activeScene().name() == "MainMenu") e.loadScene("MainMenu");
}

void SettingsPanel::resetProgress() {
    PrefsStore& p = PrefsStore::global();
    for (const std::string& level : Pyxa_LevelScelection::levelScenes()) {
        p.deleteKey(level);
        p.deleteKey(core::starsKey(level));
    }
    log::info("Progress reset");
}

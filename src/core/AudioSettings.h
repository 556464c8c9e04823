#pragma once
// Sound and music switches and volumes of the player, kept in the preference store ("SOUND_SETTING",
// "MUSIC_SETTING": 1 on, 0 off, on when absent; "SOUND_VOLUME", "MUSIC_VOLUME": 0..100, 100 when
// absent), and the components that follow them.
#include "engine/Data.h"
#include "engine/io/AudioSource.h"
#include "engine/ui/Text.h"

#include <string>

namespace audio {
bool soundOn();
bool musicOn();
void setSoundOn(bool on);
int soundGeneration(); // bumped by every setSoundOn
void setMusicOn(bool on);
// Volumes 0..1 (stored in steps of 1/100).
float soundVolume();
float musicVolume();
void setSoundVolume(float v);
void setMusicVolume(float v);
} // namespace audio

// Mutes every audio source on its object and below while sound is switched off (the sound controller,
// button clicks).
class SoundSwitchFollower : public eng::Component {
  public:
    void start() override { apply(); }
    void update() override;

  private:
    void apply();
    int seen_ = -1;
};

// The game's music: one looping source that survives scene loads; a second player (the next scene's)
// removes itself, so the tune runs on from menu to level. Silent while music is switched off.
class MusicPlayer : public eng::Component {
  public:
    eng::Ref<eng::AudioSource> source;
    void awake() override;
    void update() override;
    static void describe(eng::Describe<MusicPlayer>& d) { d.field("source", &MusicPlayer::source); }

  private:
    inline static eng::Ref<MusicPlayer> playing_;
};

// A button that flips the sound or the music switch ("sound" or "music") and shows the state.
class AudioToggle : public eng::Component {
  public:
    std::string which = "sound";
    eng::Ref<eng::Text> label;  // "Sound: on" / "Music: off"
    eng::Ref<eng::Graphic> icon; // dimmed while off
    void start() override { show(); }
    void Toggle();
    static void describe(eng::Describe<AudioToggle>& d) {
        d.field("which", &AudioToggle::which)
            .field("label", &AudioToggle::label)
            .field("icon", &AudioToggle::icon)
            .method("Toggle", &AudioToggle::Toggle);
    }

  private:
    bool on() const;
    void show();
};

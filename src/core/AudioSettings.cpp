/*
 * Keeps the sound and music settings in the preference store and lets components follow them by
 * polling. The sound setters bump a counter, and SoundSwitchFollower walks its audio sources only
 * when that counter has moved. MusicPlayer has a single source to compare, so it reads the music
 * settings on each update without a counter. AudioToggle flips a switch through the same setters
 * and then redraws its own label and icon.
 */
#include "AudioSettings.h"

#include "engine/Engine.h"
#include "engine/io/PrefsStore.h"

#include <algorithm>
#include <cmath>

QUIVER_COMPONENT(SoundSwitchFollower)
QUIVER_COMPONENT(MusicPlayer)
QUIVER_COMPONENT(AudioToggle)

using namespace eng;

namespace audio {
namespace {
constexpr const char* kSound = "SOUND_SETTING";
constexpr const char* kMusic = "MUSIC_SETTING";
constexpr const char* kSoundVolume = "SOUND_VOLUME";
constexpr const char* kMusicVolume = "MUSIC_VOLUME";
// Clamped on reading as well as on writing: a stored 250 reads as 1.0, a stored -5 as 0.
float volumeOf(const char* key) { return static_cast<float>(std::clamp(PrefsStore::global().getInt(key, 100), 0, 100)) / 100; }
void storeVolume(const char* key, float v) {
    // Rounds to the nearest step: 0.296 becomes 29.6 and is stored as 30, where a plain cast would
    // cut it to 29.
    PrefsStore::global().setInt(key, static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 100)));
}
} // namespace
int soundChanges = 0; // followers re-apply the switch only after it changed
bool soundOn() { return PrefsStore::global().getInt(kSound, 1) != 0; }
bool musicOn() { return PrefsStore::global().getInt(kMusic, 1) != 0; }
void setSoundOn(bool on) {
    PrefsStore::global().setInt(kSound, on ? 1 : 0);
    ++soundChanges;
}
int soundGeneration() { return soundChanges; }
void setMusicOn(bool on) { PrefsStore::global().setInt(kMusic, on ? 1 : 0); }
float soundVolume() { return volumeOf(kSoundVolume); }
float musicVolume() { return volumeOf(kMusicVolume); }
void setSoundVolume(float v) {
    storeVolume(kSoundVolume, v);
    ++soundChanges;
}
void setMusicVolume(float v) { storeVolume(kMusicVolume, v); }
} // namespace audio

void SoundSwitchFollower::update() {
    // New sources under this object (a level's sounds) pick the switch up at the next change or load.
    if (seen_ != audio::soundGeneration()) apply();
}

void SoundSwitchFollower::apply() {
    seen_ = audio::soundGeneration();
    bool mute = !audio::soundOn();
    float volume = audio::soundVolume();
    for (AudioSource* s : gameObject().getComponentsInChildren<AudioSource>(true)) {
        if (s->mute != mute) s->setMute(mute);
        if (s->volumeScale() != volume) s->setVolumeScale(volume);
    }
}

void MusicPlayer::awake() {
    if (playing_ && playing_.get() != this) {
        destroy(&gameObject());
        return;
    }
    playing_ = Ref<MusicPlayer>(this);
    gameObject().dontDestroyOnLoad();
}

void MusicPlayer::update() {
    if (playing_.get() != this || !source) return;
    bool on = audio::musicOn();
    // Mute equal to on is the mismatch: music on but muted, or off but audible.
    if (source->mute == on) source->setMute(!on);
    if (float v = audio::musicVolume(); source->volumeScale() != v) source->setVolumeScale(v);
    // Does not look at the switch: music that is off keeps running muted.
    if (!source->isPlaying()) source->play();
}

// Any value other than "music" selects the sound switch.
bool AudioToggle::on() const { return which == "music" ? audio::musicOn() : audio::soundOn(); }

void AudioToggle::Toggle() {
    if (which == "music")
        audio::setMusicOn(!audio::musicOn());
    else
        audio::setSoundOn(!audio::soundOn());
    show();
}

void AudioToggle::show() {
    bool o = on();
    if (label) label->setText(std::string(which == "music" ? "Music: " : "Sound: ") + (o ? "on" : "off"));
    if (icon) {
        Color c = icon->color;
        c.a = o ? 1.f : 0.35f;
        icon->setColor(c);
    }
}

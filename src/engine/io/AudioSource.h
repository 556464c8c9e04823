#pragma once
// Plays a clip on a mixer channel; headless it only keeps the clip's length on game time.
#include "../Data.h"
#include "AudioClip.h"

namespace eng {

class AudioSource : public Component {
  public:
    Asset<AudioClip> clip;
    float volume = 1; // 0..1
    bool loop = false;
    bool playOnAwake = true; // plays whenever the source becomes enabled
    bool mute = false;

    // Starts the clip from its beginning (restarting it when it is already playing).
    void play();
    void stop();
    bool isPlaying() const;
    // Times play() was called on this source.
    int playCount() const { return playCount_; }
    void setVolume(float v);
    void setMute(bool m);
    // The player's volume for this kind of sound (0..1), applied on top of `volume`.
    void setVolumeScale(float k);
    float volumeScale() const { return volumeScale_; }

    void onEnable() override;                      // plays when playOnAwake
    void onDisable() override;                     // stops
    void onApplicationPause(bool paused) override; // pauses and resumes its channel

    static void describe(Describe<AudioSource>& d) {
        d.field("clip", &AudioSource::clip)
            .field("volume", &AudioSource::volume)
            .field("loop", &AudioSource::loop)
            .field("playOnAwake", &AudioSource::playOnAwake)
            .field("mute", &AudioSource::mute);
    }

  private:
    bool ownsChannel() const;
    void applyVolume() const;
    int playCount_ = 0;
    float volumeScale_ = 1;
    int channel_ = -1;
    bool playing_ = false;    // silent mode: started and not stopped
    double playingUntil_ = 0; // silent mode: game time the clip ends
};

} // namespace eng

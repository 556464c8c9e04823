/*
 * Plays a clip on a mixer channel when audio is audible, and otherwise only keeps time, so that
 * isPlaying still ends after the clip's length. The mixer may hand a finished channel to another
 * sound, so the code checks ownership before touching one.
 */
#include "AudioSource.h"

#include "../Engine.h"
#include "Audio.h"

#include <algorithm>

namespace eng {

QUIVER_COMPONENT(AudioSource)

bool AudioSource::ownsChannel() const {
    return channel_ >= 0 && clip && clip->chunk && Mix_Playing(channel_) &&
           Mix_GetChunk(channel_) == clip->chunk;
}

void AudioSource::applyVolume() const {
    // Volume 0.5 with scale 0.5 gives 0.25 * 128 = 32.
    if (ownsChannel())
        Mix_Volume(channel_, mute ? 0
                                  : static_cast<int>(std::clamp(volume, 0.0f, 1.0f) *
                                                     std::clamp(volumeScale_, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

void AudioSource::play() {
    ++playCount_;
    if (!clip) return;
    if (ownsChannel()) Mix_HaltChannel(channel_);
    channel_ = -1;
    playing_ = true;
    // Scaled game time: a time scale of 0 also holds a silent sound.
    playingUntil_ = Engine::get().time.time + clip->length;
    if (Audio::isAudible() && clip->playable()) {
        channel_ = Mix_PlayChannel(-1, clip->chunk, loop ? -1 : 0);
        // A mixer channel keeps its last volume, so set it for each new sound.
        applyVolume();
    }
}

void AudioSource::stop() {
    if (ownsChannel()) Mix_HaltChannel(channel_);
    channel_ = -1;
    playing_ = false;
}

bool AudioSource::isPlaying() const {
    if (channel_ >= 0) return ownsChannel();
    if (!playing_ || !clip) return false;
    return loop || Engine::get().time.time < playingUntil_;
}

void AudioSource::setVolume(float v) {
    volume = v;
    applyVolume();
}

void AudioSource::setVolumeScale(float k) {
    volumeScale_ = k;
    applyVolume();
}

void AudioSource::setMute(bool m) {
    mute = m;
    applyVolume();
}

void AudioSource::onEnable() {
    if (playOnAwake && clip) play();
}

void AudioSource::onDisable() { stop(); }

void AudioSource::onApplicationPause(bool paused) {
    if (!ownsChannel()) return;
    if (paused)
        Mix_Pause(channel_);
    else
        Mix_Resume(channel_);
}

} // namespace eng

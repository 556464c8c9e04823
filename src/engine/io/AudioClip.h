#pragma once
// A sound decoded for the mixer, loaded by path.
#include "../Data.h"

#include <SDL_mixer.h>

#include <memory>
#include <string>

namespace eng {

struct AudioClip {
    // nullptr when no mixer could be opened. Without a display (nothing is heard) a WAV file is only
    // measured when loaded and decoded at its first play(): use playable().
    Mix_Chunk* chunk = nullptr;
    float length = 0; // seconds
    std::string path; // resource path ("shoot")
    std::string file;
    bool deferred = false; // `file` still to be decoded for the mixer

    // The decoded sound (decoding a deferred file now), or nullptr.
    Mix_Chunk* playable();

    AudioClip() = default;
    ~AudioClip();
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;
};

// "shoot" -> <assets>/sounds/shoot.wav, or shoot.ogg.
template <>
struct ResourceTraits<AudioClip> {
    static constexpr const char* kind = "sound";
    static std::shared_ptr<AudioClip> load(const std::string& path, std::string& error);
};

} // namespace eng

#include "AudioClip.h"

#include "../JsonFile.h"

#include "Audio.h"

#include <filesystem>

namespace eng {

AudioClip::~AudioClip() {
    if (chunk) Mix_FreeChunk(chunk);
}

namespace {
// Seconds of a chunk at the mixer's output format.
float chunkSeconds(const Mix_Chunk* c) {
    int freq = 0, channels = 0;
    Uint16 format = 0;
    if (!c || !Mix_QuerySpec(&freq, &format, &channels) || freq <= 0) return 0;
    int bytes = SDL_AUDIO_BITSIZE(format) / 8 * channels;
    return bytes > 0 ? static_cast<float>(c->alen) / static_cast<float>(bytes * freq) : 0;
}
} // namespace

std::shared_ptr<AudioClip> ResourceTraits<AudioClip>::load(const std::string& path, std::string& error) {
    std::string file;
    bool hasExt = path.size() > 4 && (path.ends_with(".wav") || path.ends_with(".ogg"));
    for (const char* ext : {".wav", ".ogg"}) {
        std::string f = Resources::assetPath("sounds/" + path + (hasExt ? "" : ext));
        if (jsonfile::exists(f)) {
            file = f;
            break;
        }
    }
    if (file.empty()) {
        error = "no file " + Resources::assetPath("sounds/" + path + (hasExt ? "" : ".wav"));
        return nullptr;
    }
    auto clip = std::make_shared<AudioClip>();
    clip->path = path;
    clip->file = file;
    if (Audio::mixerOpen()) {
        clip->chunk = Mix_LoadWAV(file.c_str());
        if (!clip->chunk) {
            error = Mix_GetError();
            return nullptr;
        }
        clip->length = chunkSeconds(clip->chunk);
    } else if (file.ends_with(".wav")) {
        // No device: keep the length so sources still play for the right time.
        SDL_AudioSpec spec;
        Uint8* buf = nullptr;
        Uint32 len = 0;
        if (SDL_LoadWAV(file.c_str(), &spec, &buf, &len)) {
            int bytes = SDL_AUDIO_BITSIZE(spec.format) / 8 * spec.channels;
            if (bytes > 0 && spec.freq > 0)
                clip->length = static_cast<float>(len) / static_cast<float>(bytes * spec.freq);
            SDL_FreeWAV(buf);
        }
    }
    return clip;
}

} // namespace eng

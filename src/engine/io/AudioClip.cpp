#include "AudioClip.h"

#include "../JsonFile.h"
#include "../Log.h"
#include "../Platform.h"

#include "Audio.h"

#include <cstdio>
#include <cstring>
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

// Seconds of a PCM WAV file from its header (the fmt chunk's byte rate and the data chunk's size);
// false when the file is not laid out so.
bool wavSeconds(const std::string& file, float& seconds) {
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return false;
    auto le32 = [](const unsigned char* p) {
        return static_cast<unsigned long>(p[0]) | (static_cast<unsigned long>(p[1]) << 8) |
               (static_cast<unsigned long>(p[2]) << 16) | (static_cast<unsigned long>(p[3]) << 24);
    };
    unsigned char head[12];
    bool ok = std::fread(head, 1, 12, f) == 12 && std::memcmp(head, "RIFF", 4) == 0 &&
              std::memcmp(head + 8, "WAVE", 4) == 0;
    unsigned long byteRate = 0;
    for (int chunks = 0; ok && chunks < 64; ++chunks) {
        unsigned char ch[8];
        if (std::fread(ch, 1, 8, f) != 8) break;
        unsigned long size = le32(ch + 4);
        if (std::memcmp(ch, "fmt ", 4) == 0 && size >= 16) {
            unsigned char fmt[16];
            if (std::fread(fmt, 1, 16, f) != 16) break;
            if (fmt[0] != 1 || fmt[1] != 0) break; // compressed: leave it to the decoder
            byteRate = le32(fmt + 8);
            size -= 16;
        } else if (std::memcmp(ch, "data", 4) == 0) {
            std::fclose(f);
            if (byteRate == 0) return false;
            seconds = static_cast<float>(size) / static_cast<float>(byteRate);
            return true;
        }
        if (std::fseek(f, static_cast<long>(size + (size & 1)), SEEK_CUR) != 0) break;
    }
    std::fclose(f);
    return false;
}
} // namespace

Mix_Chunk* AudioClip::playable() {
    if (!deferred) return chunk;
    deferred = false;
    chunk = Mix_LoadWAV(file.c_str());
    if (!chunk) log::error("sound " + file + ": " + Mix_GetError());
    return chunk;
}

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
    // Nothing is heard without a display: measure now, decode if it is ever played.
    if (Audio::mixerOpen() && !platform::hasDisplay() && wavSeconds(file, clip->length)) {
        clip->deferred = true;
    } else if (Audio::mixerOpen()) {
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

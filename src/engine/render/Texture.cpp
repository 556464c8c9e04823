/*
 * Loads images as ARGB8888 surfaces and uploads them to SDL textures on demand, remembering the
 * renderer and generation each upload belongs to. Without a display, loading a PNG reads just its
 * header, and the pixels are decoded when first asked for. Invalidating a texture drops its
 * uploads and raises its version, which makes a scaled copy taken from it stale.
 */
#include "Texture.h"

#include "../Log.h"
#include "../Platform.h"
#include "Graphics.h"

#include <SDL_image.h>
#include <cstdio>
#include <cstring>

namespace eng {

Texture::~Texture() {
    invalidate();
    if (surface) SDL_FreeSurface(surface);
}

void Texture::invalidate() {
    // A texture of an older generation went away with its renderer.
    if (gpu_ && gpuGeneration_ == gfx::rendererGeneration()) SDL_DestroyTexture(gpu_);
    gpu_ = nullptr;
    gpuRenderer_ = nullptr;
    ++version_;
    scaled_.reset();
}

SDL_Surface* Texture::pixels() {
    if (!deferred_) return surface;
    // Cleared before decoding, so a file that fails is tried and logged once; later calls return
    // the surface as it stands.
    deferred_ = false;
    SDL_Surface* s = IMG_Load(file.c_str());
    if (!s) {
        log::error("image " + file + ": " + IMG_GetError());
        return nullptr;
    }
    // Keeps the header's size, because takeSurface overwrites width and height.
    int w = width, h = height;
    takeSurface(s);
    if (surface && (surface->w != w || surface->h != h)) {
        // Sprites were measured by the header: keep what they were told.
        log::error("image " + file + ": decoded size differs from its header");
        SDL_FreeSurface(surface);
        surface = nullptr;
        width = w, height = h;
    }
    return surface;
}

void ScaledCopy::reset() {
    // As in Texture::invalidate, a texture from an older renderer generation is already gone and
    // must not be destroyed again.
    if (tex_ && generation_ == gfx::rendererGeneration()) SDL_DestroyTexture(tex_);
    tex_ = nullptr;
    renderer_ = nullptr;
}

SDL_Texture* ScaledCopy::get(SDL_Renderer* r, Texture& t, const SDL_Rect& src, int w, int h) {
    if (!r || w <= 0 || h <= 0) return nullptr;
    // One copy is held at a time: a change of renderer, generation, source, version, size or
    // rectangle rebuilds it, so alternating between two sizes would stretch the image on each
    // call.
    bool same = tex_ && renderer_ == r && generation_ == gfx::rendererGeneration() && source_ == &t &&
                sourceVersion_ == t.version() && w_ == w && h_ == h && SDL_RectEquals(&src_, &src);
    if (same) return tex_;
    reset();
    SDL_Surface* pixels = t.pixels();
    if (!pixels) return nullptr;
    // SDL_SoftStretchLinear needs both surfaces in the same format, and takeSurface keeps sources
    // in ARGB8888.
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!out) return nullptr;
    SDL_Rect dst{0, 0, w, h};
    if (SDL_SoftStretchLinear(pixels, &src, out, &dst) == 0) tex_ = SDL_CreateTextureFromSurface(r, out);
    SDL_FreeSurface(out);
    if (!tex_) return nullptr;
    SDL_SetTextureBlendMode(tex_, t.opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    renderer_ = r;
    generation_ = gfx::rendererGeneration();
    source_ = &t;
    sourceVersion_ = t.version();
    src_ = src;
    w_ = w;
    h_ = h;
    return tex_;
}

SDL_Texture* Texture::get(SDL_Renderer* r) {
    // pixels() must come first: it runs any deferred decode and so fills the surface uploaded
    // below.
    if (!r || !pixels()) return nullptr;
    if (gpu_ && (gpuRenderer_ != r || gpuGeneration_ != gfx::rendererGeneration())) invalidate();
    if (!gpu_) {
        gpu_ = SDL_CreateTextureFromSurface(r, surface);
        if (!gpu_) return nullptr;
        SDL_SetTextureBlendMode(gpu_, SDL_BLENDMODE_BLEND);
        gpuRenderer_ = r;
        gpuGeneration_ = gfx::rendererGeneration();
    }
    return gpu_;
}

// Takes ownership of s, even on failure: it is kept, or freed during conversion, so the caller
// must not free it.
std::shared_ptr<Texture> Texture::fromSurface(SDL_Surface* s) {
    if (!s) return nullptr;
    auto t = std::make_shared<Texture>();
    t->takeSurface(s);
    if (!t->surface) return nullptr;
    return t;
}

void Texture::takeSurface(SDL_Surface* s) {
    if (s->format->format != SDL_PIXELFORMAT_ARGB8888) {
        SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(s);
        // s is already freed and surface is left unset, which is how fromSurface notices the
        // failure.
        if (!c) return;
        s = c;
    }
    surface = s;
    opaque = true;
    // One pixel with alpha below 255 settles the answer, so both loops stop there.
    for (int y = 0; y < s->h && opaque; ++y) {
        // Rows are stepped by pitch, in bytes, since a row may be padded beyond its w pixels.
        const Uint32* row =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x)
            if ((row[x] >> 24) != 0xff) {
                opaque = false;
                break;
            }
    }
    width = s->w;
    height = s->h;
}

std::shared_ptr<Texture> Texture::decodeFile(const std::string& file, std::string& error) {
    SDL_Surface* s = IMG_Load(file.c_str());
    if (!s) {
        error = IMG_GetError();
        return nullptr;
    }
    auto t = fromSurface(s);
    if (!t) {
        error = SDL_GetError();
        return nullptr;
    }
    t->file = file;
    return t;
}

namespace {
// Width and height from a PNG's signature and IHDR chunk; false when the file does not start so.
bool pngSize(const std::string& file, int& w, int& h) {
    // Enough for the 8-byte signature, the chunk's length and type (4 each), then width at byte 16
    // and height at byte 20.
    unsigned char head[24];
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return false;
    size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (n != sizeof head || std::memcmp(head, sig, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0)
        return false;
    // Big-endian: bytes 0, 0, 5, 0 give 5 << 8 = 1280. The top byte is widened first, as shifting
    // 128 or more by 24 would not fit an int.
    auto be32 = [](const unsigned char* p) {
        return (static_cast<unsigned long>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    };
    unsigned long pw = be32(head + 16), ph = be32(head + 20);
    // The format allows up to 2^31 - 1; anything past this is refused by the decoder anyway.
    if (pw == 0 || ph == 0 || pw > (1u << 16) || ph > (1u << 16)) return false;
    w = static_cast<int>(pw);
    h = static_cast<int>(ph);
    return true;
}
} // namespace

std::shared_ptr<Texture> Texture::load(const std::string& file, std::string& error) {
    int w = 0, h = 0;
    // With a display everything shown is drawn soon: decode now rather than in the middle of play.
    if (platform::hasDisplay() || !pngSize(file, w, h)) return decodeFile(file, error);
    // Only the size is known here; opaque is worked out when the file is decoded, so call get or
    // pixels before relying on it. Damage past the header also shows up only then, not as a load
    // error.
    auto t = std::make_shared<Texture>();
    t->file = file;
    t->width = w;
    t->height = h;
    t->deferred_ = true;
    return t;
}

} // namespace eng

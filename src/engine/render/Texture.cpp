#include "Texture.h"

#include "Graphics.h"

#include <SDL_image.h>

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
    if (scaled_ && scaledGeneration_ == gfx::rendererGeneration()) SDL_DestroyTexture(scaled_);
    scaled_ = nullptr;
    scaledRenderer_ = nullptr;
}

SDL_Texture* Texture::scaledCopy(SDL_Renderer* r, const SDL_Rect& src, int w, int h) {
    if (!r || !surface || w <= 0 || h <= 0) return nullptr;
    bool same = scaled_ && scaledRenderer_ == r && scaledGeneration_ == gfx::rendererGeneration() &&
                scaledW_ == w && scaledH_ == h && SDL_RectEquals(&scaledSrc_, &src);
    if (same) return scaled_;
    if (scaled_ && scaledGeneration_ == gfx::rendererGeneration()) SDL_DestroyTexture(scaled_);
    scaled_ = nullptr;
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!out) return nullptr;
    SDL_Rect dst{0, 0, w, h};
    if (SDL_SoftStretchLinear(surface, &src, out, &dst) == 0) scaled_ = SDL_CreateTextureFromSurface(r, out);
    SDL_FreeSurface(out);
    if (!scaled_) return nullptr;
    SDL_SetTextureBlendMode(scaled_, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    scaledRenderer_ = r;
    scaledGeneration_ = gfx::rendererGeneration();
    scaledSrc_ = src;
    scaledW_ = w;
    scaledH_ = h;
    return scaled_;
}

SDL_Texture* Texture::get(SDL_Renderer* r) {
    if (!r || !surface) return nullptr;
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

std::shared_ptr<Texture> Texture::fromSurface(SDL_Surface* s) {
    if (!s) return nullptr;
    if (s->format->format != SDL_PIXELFORMAT_ARGB8888) {
        SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(s);
        if (!c) return nullptr;
        s = c;
    }
    auto t = std::make_shared<Texture>();
    t->surface = s;
    t->opaque = true;
    for (int y = 0; y < s->h && t->opaque; ++y) {
        const Uint32* row =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x)
            if ((row[x] >> 24) != 0xff) {
                t->opaque = false;
                break;
            }
    }
    t->width = s->w;
    t->height = s->h;
    return t;
}

std::shared_ptr<Texture> Texture::load(const std::string& file, std::string& error) {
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

} // namespace eng

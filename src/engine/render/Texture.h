#pragma once
// A decoded image kept on the CPU, uploaded lazily to the renderer that draws it.
#include <SDL.h>

#include <memory>
#include <string>

namespace eng {

struct Texture {
    SDL_Surface* surface = nullptr; // ARGB8888 pixels, owned
    int width = 0;
    int height = 0;
    std::string file;    // where it was loaded from (empty when made in code)
    bool opaque = false; // every pixel has full alpha: drawn without blending when untinted

    Texture() = default;
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // The GPU copy for this renderer, created on first use (nullptr without a surface or renderer).
    SDL_Texture* get(SDL_Renderer* r);
    // Drops the GPU copies (after changing `surface`'s pixels).
    void invalidate();
    // A copy of the src rect resampled once to w x h pixels (software renderers pay for scaling per
    // pixel on every blit); one size is kept.
    SDL_Texture* scaledCopy(SDL_Renderer* r, const SDL_Rect& src, int w, int h);

    // Decodes an image file (IMG_Load); nullptr with `error` set on failure.
    static std::shared_ptr<Texture> load(const std::string& file, std::string& error);
    // Takes ownership of a surface (converted to ARGB8888).
    static std::shared_ptr<Texture> fromSurface(SDL_Surface* s);

  private:
    SDL_Texture* gpu_ = nullptr;
    SDL_Renderer* gpuRenderer_ = nullptr;
    unsigned gpuGeneration_ = 0;
    SDL_Texture* scaled_ = nullptr;
    SDL_Renderer* scaledRenderer_ = nullptr;
    unsigned scaledGeneration_ = 0;
    SDL_Rect scaledSrc_{};
    int scaledW_ = 0, scaledH_ = 0;
};

} // namespace eng

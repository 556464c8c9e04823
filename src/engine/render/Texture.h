#pragma once
// A decoded image kept on the CPU, uploaded lazily to the renderer that draws it.
#include <SDL.h>

#include <memory>
#include <string>

namespace eng {

struct Texture {
    // ARGB8888 pixels, owned. A PNG file loaded without a display is decoded only when first drawn
    // (get, scaledCopy or pixels()): until then this is nullptr and `opaque` is not known.
    SDL_Surface* surface = nullptr;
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

    // The decoded pixels (decoding a deferred file now), or nullptr when it cannot be decoded.
    SDL_Surface* pixels();

    // Reads an image file: nullptr with `error` set when it cannot be read. Without a display a PNG
    // only has its header checked here and is decoded when first drawn.
    static std::shared_ptr<Texture> load(const std::string& file, std::string& error);
    // Takes ownership of a surface (converted to ARGB8888).
    static std::shared_ptr<Texture> fromSurface(SDL_Surface* s);

  private:
    static std::shared_ptr<Texture> decodeFile(const std::string& file, std::string& error);
    void takeSurface(SDL_Surface* s);
    bool deferred_ = false; // `file` still to be decoded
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

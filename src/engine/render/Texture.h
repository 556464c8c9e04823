#pragma once
// A decoded image kept on the CPU, uploaded lazily to the renderer that draws it.
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>

namespace eng {

struct Texture;

// One rect of a texture resampled once to a drawn size (software renderers pay for scaling per
// pixel on every blit); made again when the texture, the rect, the size or the renderer changes.
class ScaledCopy {
  public:
    ScaledCopy() = default;
    ~ScaledCopy() { reset(); }
    ScaledCopy(const ScaledCopy&) = delete;
    ScaledCopy& operator=(const ScaledCopy&) = delete;
    // Nine slices: borders (left, bottom, right, top, source pixels) keep their size times `scale`.
    struct Slices {
        float border[4] = {0, 0, 0, 0};
        float scale = 1;
    };
    // nullptr when the texture has no pixels or the copy cannot be made. With `slices` the middle and
    // the edges stretch and the corners keep their size.
    // `tint` multiplies the copy's colours once (the software renderer's colour modulation is slow).
    SDL_Texture* get(SDL_Renderer* r, Texture& t, const SDL_Rect& src, int w, int h, const Slices* slices = nullptr,
                     SDL_Color tint = {255, 255, 255, 255});
    void reset();
    // A rect of the copy (its own pixels) in which every pixel is opaque; empty when there is none.
    const SDL_Rect& opaqueInside() const { return inside_; }
    // The bounds of its pixels that are not wholly transparent.
    const SDL_Rect& visible() const { return visible_; }
    // Names the pixels of the copy last returned: different for every copy made.
    uint64_t content() const { return content_; }

  private:
    SDL_Texture* tex_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    unsigned generation_ = 0;
    const Texture* source_ = nullptr;
    unsigned sourceVersion_ = 0;
    SDL_Rect src_{};
    int w_ = 0, h_ = 0;
    bool sliced_ = false;
    SDL_Color tint_{255, 255, 255, 255};
    Slices slices_{};
    SDL_Rect inside_{}, visible_{};
    uint64_t content_ = 0;
};

// A number no other texture or copy of this run has had.
uint64_t nextPictureSerial();

struct Texture {
    // ARGB8888 pixels, owned. A PNG file loaded without a display is decoded only when first drawn
    // (get, a ScaledCopy or pixels()): until then this is nullptr and `opaque` is not known.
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
    // Bumped by invalidate(): copies made from older pixels are stale.
    unsigned version() const { return version_; }
    // Names the current pixels: no other texture of this run, nor these pixels before a change, has it.
    uint64_t content() const { return (serial_ << 20) ^ version_; }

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
    unsigned version_ = 0;
    uint64_t serial_ = nextPictureSerial();
};

} // namespace eng

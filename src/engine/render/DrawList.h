#pragma once
// A frame's drawing kept as commands. On a renderer that draws on the CPU the frame is recorded first,
// so that what has not changed for a few frames can be drawn once into a layer (FrameCache) and only
// the rest drawn every frame.
#include <SDL.h>

#include <cstdint>
#include <vector>

namespace eng::gfx {

struct DrawCommand {
    enum class Kind : uint8_t { Copy, Geometry, Fill };
    Kind kind = Kind::Copy;
    SDL_Texture* texture = nullptr;
    uint64_t content = 0; // names the texture's pixels: a freed texture's address may come back with others
    bool hasSrc = false;
    SDL_Rect src{};
    SDL_FRect dst{}; // Copy and Fill
    double angle = 0;
    int flip = 0;
    SDL_Color mod{255, 255, 255, 255}; // Copy: colour and alpha modulation; Fill: the colour
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    bool hasClip = false;
    SDL_Rect clip{};
    size_t firstVertex = 0, vertexCount = 0, firstIndex = 0, indexCount = 0; // Geometry: in the list's arrays
    SDL_FRect bounds{}; // the screen area it may touch
    uint64_t hash = 0;  // of everything above that shows on screen
    uint64_t identity = 0; // of what it draws but not where or how faded: the same command moving
};

class DrawList {
  public:
    std::vector<DrawCommand> commands;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;

    void clear();
    // Draws, in order, the commands whose mark in `only` equals `marked` (all of them without `only`);
    // `as`: the commands to draw in place of `commands` (as many, in the same order); `within`: only
    // what lies in that rect.
    void run(SDL_Renderer* r, const std::vector<char>* only = nullptr, bool marked = true,
             const std::vector<DrawCommand>* as = nullptr, const SDL_Rect* within = nullptr) const;

    // The clip rect later commands are recorded with.
    bool hasClip = false;
    SDL_Rect clip{};
};

// While a list records, the drawing calls below add to it; otherwise they draw at once.
void record(DrawList* list);
DrawList* recording();

void copy(SDL_Renderer* r, SDL_Texture* t, uint64_t content, const SDL_Rect* src, const SDL_FRect& dst, SDL_Color mod,
          SDL_BlendMode blend, double angle = 0, int flip = SDL_FLIP_NONE);
void geometry(SDL_Renderer* r, SDL_Texture* t, uint64_t content, SDL_BlendMode blend, const SDL_Vertex* v, int n,
              const int* idx, int m);
void fill(SDL_Renderer* r, const SDL_FRect& rect, SDL_Color c, SDL_BlendMode blend);
// Clip rect of what follows (nullptr: none).
void setClip(SDL_Renderer* r, const SDL_Rect* rect);

// Mixes a value into a hash.
inline uint64_t mixHash(uint64_t h, uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

} // namespace eng::gfx

#pragma once
// Base of every world-space drawable component: sorting order and one draw call per frame.
#include "../Component.h"
#include "../Math.h"

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace eng {

// Triangles of one texture (or none) gathered in screen pixels, then sent in one SDL_RenderGeometry.
class GeometryBatch {
  public:
    // Starts a batch for this texture (nullptr: plain colour); opaque textures skip blending when untinted.
    // `content` names the texture's pixels (Texture::content).
    void begin(SDL_Texture* texture, bool opaque = false, uint64_t content = 0);
    // Adds a quad by its four screen corners (in order around it) and texture coordinates (0..1).
    void quad(const Vec2 p[4], const SDL_FPoint uv[4], SDL_Color c);
    // Adds a quad with a colour per corner.
    void quad(const Vec2 p[4], const SDL_FPoint uv[4], const SDL_Color c[4]);
    // Draws what was added (skipped when it lies wholly outside the screen) and empties the batch.
    void flush(SDL_Renderer* r, float screenW, float screenH);
    bool empty() const { return idx_.empty(); }

  private:
    SDL_Texture* texture_ = nullptr;
    bool opaque_ = false;
    uint64_t content_ = 0;
    std::vector<SDL_Vertex> verts_;
    std::vector<int> idx_;
};

// What a renderer draws with this frame.
struct DrawContext {
    SDL_Renderer* sdl = nullptr;
    Affine worldToScreen;     // world units to screen pixels (y down)
    float pixelsPerUnit = 24; // screen pixels per world unit
    float screenW = 1280, screenH = 720;
    bool software = false;          // the renderer blits on the CPU
    GeometryBatch* batch = nullptr; // scratch batch shared by the frame's renderers
};

class Renderer : public Component {
  public:
    // Drawing order: lower first; equal orders keep hierarchy order.
    int sortingOrder() const { return sortingOrder_; }
    void setSortingOrder(int order) { sortingOrder_ = order; }
    // Draws this renderer into the frame.
    virtual void draw(const DrawContext& ctx) = 0;

  protected:
    int sortingOrder_ = 0;
};

} // namespace eng

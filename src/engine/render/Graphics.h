#pragma once
// Screen-space drawing helpers over the current SDL renderer, and the overlay passes.
#include "../Math.h"
#include "Font.h"
#include "Sprite.h"

#include <SDL.h>

#include <functional>
#include <string_view>

namespace eng::gfx {

// The renderer of the open display; nullptr when no display is open.
SDL_Renderer* renderer();
// Makes r the current renderer (nullptr: none); textures made for an earlier renderer are dropped.
void setRenderer(SDL_Renderer* r);
// Bumped whenever the current renderer changes: cached GPU textures of older generations are stale.
unsigned rendererGeneration();
// Creates (once) an offscreen software renderer of this size and makes it current.
SDL_Renderer* openOffscreen(int width, int height);
// The offscreen target surface, or nullptr when the current renderer is not offscreen.
SDL_Surface* offscreenSurface();
// Destroys the offscreen renderer made by openOffscreen (if it is current, none is current after).
void closeOffscreen();
// The game's area of the render target (the window letterboxes the design aspect); Screen has its size.
void setViewport(const SDL_Rect& r);
SDL_Rect viewport();

// Screen-space passes drawn after the world, lowest order first (the widget canvas uses these).
int addOverlay(int order, std::function<void(SDL_Renderer*)> draw);
void removeOverlay(int id);
// Runs every overlay in order.
void drawOverlays(SDL_Renderer* r);

// Draws a sprite's rect (or srcOverride) stretched into dst, tinted, rotated about dst's centre.
void drawSprite(SDL_Renderer*, const Sprite&, const SDL_FRect& dst, Color tint, double angleDeg = 0,
                bool flipX = false, bool flipY = false, const SDL_Rect* srcOverride = nullptr);
// drawSprite upright and unmirrored; on a renderer that blits on the CPU a stretched sprite is drawn
// from `cache`, a copy kept at the drawn size (HUD images, drawn every frame at one size), its opaque
// inside without blending.
void drawSpriteCached(SDL_Renderer*, const Sprite&, ScaledCopy& cache, const SDL_FRect& dst, Color tint,
                      const SDL_Rect* srcOverride = nullptr);
// True when r draws on the CPU (software or offscreen).
bool isSoftware(SDL_Renderer* r);
// Draws a sprite into dst as nine slices (its border keeps its pixel size, scaled by borderScale); on a
// renderer that blits on the CPU from `cache`, the slices put together once at the drawn size.
void drawSpriteSliced(SDL_Renderer*, const Sprite&, ScaledCopy& cache, const SDL_FRect& dst, Color tint,
                      float borderScale = 1);
// Draws text inside box: hAlign -1 left, 0 centre, 1 right; vAlign -1 top, 0 middle, 1 bottom.
// Newlines break lines; with wrap, lines also break at the box width.
void drawText(SDL_Renderer*, Font&, int pixelSize, std::string_view utf8, SDL_FRect box, Color, int hAlign,
              int vAlign, bool wrap = false);
// Size in pixels of the text as drawText lays it out (wrapWidth > 0: wrapped at that width).
Vec2 measureText(Font&, int pixelSize, std::string_view utf8, int wrapWidth = 0);
void fillRect(SDL_Renderer*, const SDL_FRect&, Color);

// Converts a colour to 8-bit channels.
SDL_Color toSDL(Color c);

// A cached texture of rendered text (white; tint it with colour modulation).
struct TextImage {
    SDL_Texture* texture = nullptr;
    uint64_t content = 0; // names its pixels (see Texture::content)
    int width = 0;
    int height = 0;
};
// Renders (or finds in the cache) a text at a pixel size; an empty image for empty text.
TextImage textImage(SDL_Renderer*, Font&, int pixelSize, std::string_view utf8, int wrapWidth = 0);
// Drops every cached text texture.
void clearTextCache();

} // namespace eng::gfx

/*
 * Draws sprites, nine-slice sprites, text, filled rectangles and overlay passes, and tracks which
 * SDL renderer the current engine draws on, a window's or an offscreen software one. The draw
 * calls turn colours and boxes into SDL values and hand them to copy or fill. On a software
 * renderer, sprites go through a ScaledCopy made at the drawn size, so the CPU neither stretches
 * nor tints them on each blit. Text is rendered once in white and kept in a bounded cache, then
 * tinted when drawn. A global generation number, raised at each change of renderer, marks cached
 * textures as stale, so setRenderer must run before drawing on another renderer.
 */
#include "Graphics.h"

#include "../PerEngine.h"
#include "DrawList.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

namespace eng::gfx {

namespace {

// Passes run in ascending order; seq, which grows with each addition, puts passes of equal order
// in the sequence they were added.
struct Overlay {
    int id;
    int order;
    long long seq;
    std::function<void(SDL_Renderer*)> draw;
};

// The key is repeated here so that evicting the last list entry can also remove its index entry.
// The generation is the one the texture was made under.
struct TextEntry {
    std::string key;
    TextImage image;
    unsigned generation;
};

// Static labels are drawn every frame: keep their textures, least recently used out first.
constexpr size_t kTextCacheSize = 256;

// The offscreen surface and renderer are owned here and exist together or not at all; renderer is
// only borrowed and may equal offRenderer.
struct State {
    SDL_Renderer* renderer = nullptr;
    SDL_Rect viewport{0, 0, 1280, 720};
    SDL_Surface* offSurface = nullptr;
    SDL_Renderer* offRenderer = nullptr;
    std::vector<Overlay> overlays;
    int nextOverlay = 1;
    long long overlaySeq = 0;
    std::list<TextEntry> text; // most recent first
    // Points into the list above: list iterators survive a splice, so moving an entry to the front
    // needs no update here.
    std::unordered_map<std::string, std::list<TextEntry>::iterator> textIndex;
    // Sizes of wrapped or multi-line text. They do not depend on the renderer, so they outlive a
    // change of it.
    std::unordered_map<std::string, Vec2> measured;
    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    // The offscreen target is this engine's own (a window's renderer belongs to the display); its
    // renderer takes the text textures made on it along.
    ~State() {
        // The renderer goes first because it draws into the surface.
        if (offRenderer) SDL_DestroyRenderer(offRenderer);
        if (offSurface) SDL_FreeSurface(offSurface);
    }
};
// Plain global: textures cached as resources ask for it while statics are torn down at exit.
unsigned g_generation = 1;

// Each engine draws its own overlays and keeps its own text images; only a windowed engine has a
// renderer here.
State& st() {
    static PerEngine<State> s;
    return *s;
}

// Everything that changes the rendered pixels is in the key, except colour, which is applied at
// drawing time. The separators keep neighbouring numbers apart: size 12 with wrap 3 cannot read as
// size 1 with wrap 23.
std::string textKey(Font& font, int px, std::string_view utf8, int wrap, int align) {
    std::string k = font.file;
    k += '\x1f';
    k += std::to_string(px);
    k += '\x1f';
    k += std::to_string(wrap);
    k += '\x1f';
    k += std::to_string(align);
    k += '\x1f';
    k.append(utf8);
    return k;
}

bool multiLine(std::string_view s) { return s.find('\n') != std::string_view::npos; }

// Rendered in white so that a colour mod can later give any tint from one texture. A wrap of 0
// with line breaks in the text still takes the wrapped path, where SDL_ttf then breaks only at the
// newlines.
SDL_Surface* renderTextSurface(TTF_Font* f, const std::string& s, int wrap, int align) {
    SDL_Color white{255, 255, 255, 255};
    if (wrap > 0 || multiLine(s)) {
        // The alignment is a setting of the shared font object, so it is set before each wrapped
        // render and not left from the last one.
        TTF_SetFontWrappedAlign(f, align < 0
                                       ? TTF_WRAPPED_ALIGN_LEFT
                                       : (align > 0 ? TTF_WRAPPED_ALIGN_RIGHT : TTF_WRAPPED_ALIGN_CENTER));
        return TTF_RenderUTF8_Blended_Wrapped(f, s.c_str(), white, static_cast<Uint32>(std::max(wrap, 0)));
    }
    return TTF_RenderUTF8_Blended(f, s.c_str(), white);
}

// A texture from an older generation is only forgotten: its renderer may be gone, and the texture
// with it.
void freeEntry(TextEntry& e) {
    if (e.image.texture && e.generation == g_generation) SDL_DestroyTexture(e.image.texture);
    e.image.texture = nullptr;
}

} // namespace

SDL_Renderer* renderer() { return st().renderer; }

void setRenderer(SDL_Renderer* r) {
    if (r == st().renderer) return;
    // Must come before the generation is raised: freeEntry destroys only textures of the current
    // generation, and the old renderer must still exist for that.
    clearTextCache();
    st().renderer = r;
    ++g_generation;
}

// Pictures and FrameCache store this number beside their textures and compare it later, as a
// pointer alone cannot tell a new renderer made at an old one's address.
unsigned rendererGeneration() { return g_generation; }

// Calling again with the same size reuses the target, and the text cache survives if it is already
// the current renderer. Another size closes the old target first, so a failure after that returns
// nullptr with no offscreen target left.
SDL_Renderer* openOffscreen(int width, int height) {
    State& s = st();
    if (s.offRenderer && (s.offSurface->w != width || s.offSurface->h != height)) closeOffscreen();
    if (!s.offRenderer) {
        s.offSurface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!s.offSurface) return nullptr;
        s.offRenderer = SDL_CreateSoftwareRenderer(s.offSurface);
        if (!s.offRenderer) {
            SDL_FreeSurface(s.offSurface);
            s.offSurface = nullptr;
            return nullptr;
        }
    }
    setRenderer(s.offRenderer);
    s.viewport = {0, 0, width, height};
    return s.offRenderer;
}

// Only remembers the rectangle; the SDL renderer's own viewport is not touched.
void setViewport(const SDL_Rect& r) { st().viewport = r; }
SDL_Rect viewport() { return st().viewport; }

// Gives the pixels only while the offscreen renderer is the current one, and nullptr once another
// has been set.
SDL_Surface* offscreenSurface() {
    return st().renderer && st().renderer == st().offRenderer ? st().offSurface : nullptr;
}

void closeOffscreen() {
    State& s = st();
    if (!s.offRenderer) return;
    // Detaching first lets setRenderer free the cached text while its renderer is still alive.
    if (s.renderer == s.offRenderer) setRenderer(nullptr);
    SDL_DestroyRenderer(s.offRenderer);
    SDL_FreeSurface(s.offSurface);
    s.offRenderer = nullptr;
    s.offSurface = nullptr;
}

// The returned id is what removeOverlay takes; ids count up from 1 and are not reused after a
// removal.
int addOverlay(int order, std::function<void(SDL_Renderer*)> draw) {
    State& s = st();
    int id = s.nextOverlay++;
    s.overlays.push_back({id, order, s.overlaySeq++, std::move(draw)});
    std::stable_sort(s.overlays.begin(), s.overlays.end(), [](const Overlay& a, const Overlay& b) {
        return a.order != b.order ? a.order < b.order : a.seq < b.seq;
    });
    return id;
}

void removeOverlay(int id) {
    auto& o = st().overlays;
    o.erase(std::remove_if(o.begin(), o.end(), [id](const Overlay& x) { return x.id == id; }), o.end());
}

void drawOverlays(SDL_Renderer* r) {
    // A pass may add or remove passes: run over a copy, skipping those removed meanwhile.
    std::vector<Overlay> passes = st().overlays;
    for (auto& p : passes) {
        auto& live = st().overlays;
        if (std::none_of(live.begin(), live.end(), [&](const Overlay& x) { return x.id == p.id; })) continue;
        p.draw(r);
    }
}

SDL_Color toSDL(Color c) {
    // Rounds to the nearest step: 0.5 gives 127.5, which becomes 128.
    auto ch = [](float v) { return static_cast<Uint8>(std::lround(clamp01(v) * 255.0f)); };
    return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

namespace {
// An opaque image drawn untinted needs no blending (world drawing may have left it unblended anyway).
SDL_BlendMode blendFor(Color c, bool opaque) {
    // Tested after rounding to 8 bits, so an alpha of 0.999 (254.7, rounded to 255) still counts
    // as opaque.
    return opaque && toSDL(c).a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
}
} // namespace

void drawSprite(SDL_Renderer* r, const Sprite& sprite, const SDL_FRect& dst, Color c, double angleDeg,
                bool flipX, bool flipY, const SDL_Rect* srcOverride) {
    if (!r || !sprite.texture || c.a <= 0) return;
    SDL_Texture* t = sprite.texture->get(r);
    if (!t) return;
    int flip = (flipX ? SDL_FLIP_HORIZONTAL : 0) | (flipY ? SDL_FLIP_VERTICAL : 0);
    // Without an override the sprite's own rectangle within its texture is drawn.
    const SDL_Rect* src = srcOverride ? srcOverride : &sprite.rect;
    // A turned image leaves uncovered corners in its bounding box: those always blend.
    copy(r, t, sprite.texture->content(), src, dst, toSDL(c),
         angleDeg == 0 ? blendFor(c, sprite.texture->opaque) : SDL_BLENDMODE_BLEND, angleDeg, flip);
}

// Remembers the answer for the last renderer asked about, since the sprite calls ask each time.
// The generation is compared as well, so a new renderer at the same address is queried afresh. A
// null renderer gives false.
bool isSoftware(SDL_Renderer* r) {
    static SDL_Renderer* known = nullptr;
    static unsigned knownGeneration = 0;
    static bool software = false;
    if (r != known || knownGeneration != g_generation) {
        SDL_RendererInfo info;
        software = r && SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
        known = r;
        knownGeneration = g_generation;
    }
    return software;
}

namespace {
SDL_Rect pixelRect(const SDL_FRect& f) {
    int x0 = static_cast<int>(std::lround(f.x)), y0 = static_cast<int>(std::lround(f.y));
    return {x0, y0, static_cast<int>(std::lround(f.x + f.w)) - x0, static_cast<int>(std::lround(f.y + f.h)) - y0};
}
// Beyond a screen's worth of pixels a copy costs more than it saves.
bool worthACopy(SDL_Renderer* r, const SDL_Rect& d) { return d.w > 0 && d.h > 0 && d.w <= 4096 && d.h <= 4096 && isSoftware(r); }

// A copy at its drawn size, put at d: its opaque inside without blending, only the rim blended.
void copyPicture(SDL_Renderer* r, SDL_Texture* t, const ScaledCopy& cache, const SDL_Rect& d, SDL_Color tint,
                 SDL_BlendMode blend) {
    // The copy has the tint's colour already: only its opacity is left to apply.
    SDL_Color mod{255, 255, 255, tint.a};
    // Takes a rectangle within the copy and draws it unscaled at the same offset from d; empty
    // strips are dropped.
    auto part = [&](int x, int y, int w, int h, SDL_BlendMode b) {
        if (w <= 0 || h <= 0) return;
        SDL_Rect s{x, y, w, h};
        copy(r, t, cache.content(), &s, {float(d.x + x), float(d.y + y), float(w), float(h)}, mod, b);
    };
    const SDL_Rect &in = cache.opaqueInside(), &v = cache.visible();
    if (blend == SDL_BLENDMODE_NONE) {
        part(0, 0, d.w, d.h, blend);
        return;
    }
    // With opacity below full the inside must blend too, so the visible bounds go out as one
    // piece.
    if (mod.a != 255 || in.w <= 0 || in.h <= 0) {
        part(v.x, v.y, v.w, v.h, blend);
        return;
    }
    // The inside lies within the visible bounds.
    part(v.x, v.y, v.w, in.y - v.y, SDL_BLENDMODE_BLEND);
    // The strips must not overlap, or a translucent rim would blend twice. For a visible area of
    // 100x40 at 0,0 and an inside of 84x24 at 8,8, the top and bottom are 100x8, the sides 8x24,
    // and this one starts at y 32.
    part(v.x, in.y + in.h, v.w, v.y + v.h - in.y - in.h, SDL_BLENDMODE_BLEND);
    part(v.x, in.y, in.x - v.x, in.h, SDL_BLENDMODE_BLEND);
    part(in.x + in.w, in.y, v.x + v.w - in.x - in.w, in.h, SDL_BLENDMODE_BLEND);
    part(in.x, in.y, in.w, in.h, SDL_BLENDMODE_NONE);
}
} // namespace

// The cached path lands on whole pixels. A hardware renderer, an empty or oversized rectangle, or
// a copy that could not be had falls back to drawSprite with the unrounded dst.
void drawSpriteCached(SDL_Renderer* r, const Sprite& sprite, ScaledCopy& cache, const SDL_FRect& dst, Color c,
                      const SDL_Rect* srcOverride) {
    if (!r || !sprite.texture || c.a <= 0) return;
    const SDL_Rect& src = srcOverride ? *srcOverride : sprite.rect;
    SDL_Rect d = pixelRect(dst);
    // A copy also when unstretched: only its visible part is drawn, its opaque inside unblended.
    if (worthACopy(r, d))
        if (SDL_Texture* t = cache.get(r, *sprite.texture, src, d.w, d.h, nullptr, toSDL(c))) {
            copyPicture(r, t, cache, d, toSDL(c), blendFor(c, sprite.texture->opaque));
            return;
        }
    drawSprite(r, sprite, dst, c, 0, false, false, srcOverride);
}

// The borders keep their scaled size while the middle row and column stretch. The software path
// has the whole sliced picture composed in the cache; otherwise up to nine separate copies are
// drawn.
void drawSpriteSliced(SDL_Renderer* r, const Sprite& sprite, ScaledCopy& cache, const SDL_FRect& dst, Color c,
                      float borderScale) {
    if (!sprite.hasBorder()) {
        drawSpriteCached(r, sprite, cache, dst, c);
        return;
    }
    if (!r || !sprite.texture || c.a <= 0) return;
    SDL_Rect d = pixelRect(dst);
    if (worthACopy(r, d)) {
        ScaledCopy::Slices k;
        std::copy(sprite.border, sprite.border + 4, k.border);
        k.scale = borderScale;
        if (SDL_Texture* t = cache.get(r, *sprite.texture, sprite.rect, d.w, d.h, &k, toSDL(c))) {
            copyPicture(r, t, cache, d, toSDL(c), blendFor(c, sprite.texture->opaque));
            return;
        }
    }
    SDL_Texture* t = sprite.texture->get(r);
    if (!t) return;
    SDL_Color mod = toSDL(c);
    SDL_BlendMode blend = blendFor(c, sprite.texture->opaque);
    const SDL_Rect& sr = sprite.rect;
    // Source columns and rows (pixels), then destination ones; borders shrink to fit a small dst.
    int sl = static_cast<int>(sprite.border[0]), sb = static_cast<int>(sprite.border[1]);
    // The border array runs left, bottom, right, top, while the rows below run from the top down.
    int srt = static_cast<int>(sprite.border[2]), stp = static_cast<int>(sprite.border[3]);
    int sx[4] = {sr.x, sr.x + sl, sr.x + sr.w - srt, sr.x + sr.w};
    int sy[4] = {sr.y, sr.y + stp, sr.y + sr.h - sb, sr.y + sr.h};
    float dl = sl * borderScale, dr = srt * borderScale, dt = stp * borderScale, db = sb * borderScale;
    // Each axis shrinks by itself: two side borders of 20 in a width of 30 give a factor of 0.75,
    // so each becomes 15 and the middle column has no width and is skipped below.
    float fx = dl + dr > dst.w ? dst.w / (dl + dr) : 1, fy = dt + db > dst.h ? dst.h / (dt + db) : 1;
    dl *= fx, dr *= fx, dt *= fy, db *= fy;
    float dx[4] = {dst.x, dst.x + dl, dst.x + dst.w - dr, dst.x + dst.w};
    float dy[4] = {dst.y, dst.y + dt, dst.y + dst.h - db, dst.y + dst.h};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            SDL_Rect s{sx[i], sy[j], sx[i + 1] - sx[i], sy[j + 1] - sy[j]};
            SDL_FRect d{dx[i], dy[j], dx[i + 1] - dx[i], dy[j + 1] - dy[j]};
            if (s.w > 0 && s.h > 0 && d.w > 0 && d.h > 0) copy(r, t, sprite.texture->content(), &s, d, mod, blend);
        }
}

// Looks the text up, or renders and stores it. The cache keeps ownership of the texture: callers
// must not destroy it, nor hold it past an eviction or a cache clear. The renderer is not part of
// the key, so r has to be the current one.
static TextImage alignedTextImage(SDL_Renderer* r, Font& font, int pixelSize, std::string_view utf8,
                                  int wrapWidth, int align) {
    if (!r || utf8.empty()) return {};
    State& s = st();
    bool wrapped = wrapWidth > 0 || multiLine(utf8);
    // Alignment makes no difference to a single unwrapped line, so all its alignments share one
    // entry.
    std::string key = textKey(font, pixelSize, utf8, wrapWidth, wrapped ? align : 0);
    auto it = s.textIndex.find(key);
    if (it != s.textIndex.end()) {
        if (it->second->generation == g_generation) {
            // Moves the entry to the front as the most recently used, without copying it.
            s.text.splice(s.text.begin(), s.text, it->second);
            return it->second->image;
        }
        s.text.erase(it->second);
        s.textIndex.erase(it);
    }
    TTF_Font* f = font.at(pixelSize);
    if (!f) return {};
    SDL_Surface* surf = renderTextSurface(f, std::string(utf8), wrapWidth, align);
    if (!surf) return {};
    TextImage img;
    img.content = nextPictureSerial();
    img.texture = SDL_CreateTextureFromSurface(r, surf);
    img.width = surf->w;
    img.height = surf->h;
    SDL_FreeSurface(surf);
    if (!img.texture) return {};
    SDL_SetTextureBlendMode(img.texture, SDL_BLENDMODE_BLEND);
    s.text.push_front({key, img, g_generation});
    s.textIndex[key] = s.text.begin();
    // The new entry sits at the front, so eviction from the back cannot take the image about to be
    // returned.
    while (s.text.size() > kTextCacheSize) {
        freeEntry(s.text.back());
        s.textIndex.erase(s.text.back().key);
        s.text.pop_back();
    }
    return img;
}

TextImage textImage(SDL_Renderer* r, Font& font, int pixelSize, std::string_view utf8, int wrapWidth) {
    return alignedTextImage(r, font, pixelSize, utf8, wrapWidth, 0);
}

void clearTextCache() {
    State& s = st();
    for (auto& e : s.text)
        freeEntry(e);
    s.text.clear();
    s.textIndex.clear();
}

void drawText(SDL_Renderer* r, Font& font, int pixelSize, std::string_view utf8, SDL_FRect box, Color c,
              int hAlign, int vAlign, bool wrap) {
    if (!r || c.a <= 0) return;
    // At least 1, because a box narrower than a pixel would otherwise give 0, which means no
    // wrapping.
    int wrapWidth = wrap ? std::max(1, static_cast<int>(box.w)) : 0;
    TextImage img = alignedTextImage(r, font, pixelSize, utf8, wrapWidth, hAlign);
    if (!img.texture) return;
    float x =
        hAlign < 0 ? box.x : (hAlign > 0 ? box.x + box.w - img.width : box.x + (box.w - img.width) * 0.5f);
    float y =
        vAlign < 0 ? box.y : (vAlign > 0 ? box.y + box.h - img.height : box.y + (box.h - img.height) * 0.5f);
    // Whole pixels keep the glyphs from being resampled: a 41 pixel image centred in a box at 10
    // of width 100 falls at 39.5 and is drawn at 40.
    SDL_FRect dst{std::round(x), std::round(y), static_cast<float>(img.width),
                  static_cast<float>(img.height)};
    copy(r, img.texture, img.content, nullptr, dst, toSDL(c), SDL_BLENDMODE_BLEND);
}

Vec2 measureText(Font& font, int pixelSize, std::string_view utf8, int wrapWidth) {
    if (utf8.empty()) return {};
    TTF_Font* f = font.at(pixelSize);
    if (!f) return {};
    std::string text(utf8);
    if (wrapWidth <= 0 && !multiLine(utf8)) {
        int w = 0, h = 0;
        TTF_SizeUTF8(f, text.c_str(), &w, &h);
        return {static_cast<float>(w), static_cast<float>(h)};
    }
    // Wrapped layout: measure what the renderer produces, once per text.
    State& s = st();
    // Alignment is fixed in the key and in the render below, as it shifts lines within the image
    // without changing its size.
    std::string key = textKey(font, pixelSize, utf8, wrapWidth, 0);
    if (auto it = s.measured.find(key); it != s.measured.end()) return it->second;
    Vec2 size{};
    if (SDL_Surface* surf = renderTextSurface(f, text, wrapWidth, -1)) {
        size = {static_cast<float>(surf->w), static_cast<float>(surf->h)};
        SDL_FreeSurface(surf);
    }
    // No order of use is kept here, so the whole map is dropped once it has passed 1024 entries,
    // and sizes are measured again as they are asked for.
    if (s.measured.size() > 1024) s.measured.clear();
    // A failed render is stored too, as a zero size, and is not tried again until the map is
    // cleared.
    s.measured[key] = size;
    return size;
}

void fillRect(SDL_Renderer* r, const SDL_FRect& rect, Color c) {
    if (!r || c.a <= 0) return;
    fill(r, rect, toSDL(c), SDL_BLENDMODE_BLEND);
}

} // namespace eng::gfx

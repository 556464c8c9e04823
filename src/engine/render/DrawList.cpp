/*
 * Sends each drawing call either straight to the SDL renderer or into a list that is played back
 * later. The thread's current list, set by record, decides which: copy, geometry, fill and setClip
 * all look at it first. A recorded call becomes a DrawCommand, which add completes with the clip
 * in force, the bounds and two hashes before storing it. DrawList::run then replays the commands
 * in order, all or a selection, through the same runOne that draws unrecorded copies and fills.
 * Clips are part of the recording, so setClip has to come before the calls it should affect.
 */
#include "DrawList.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace eng::gfx {

namespace {
// Per thread: an engine drawing on another thread records into its own list.
thread_local DrawList* g_recording = nullptr;

// Red is highest and alpha lowest: (255, 128, 0, 255) packs to 0xFF8000FF. The value fits in 32
// bits, which leaves the upper half free for add.
uint64_t packed(SDL_Color c) { return (uint64_t(c.r) << 24) | (uint64_t(c.g) << 16) | (uint64_t(c.b) << 8) | c.a; }
uint64_t packed(const SDL_Rect& r) {
    // The cast to 16 bits keeps a negative coordinate inside its own field: -1 becomes 0xFFFF
    // instead of setting all the bits above it.
    return (uint64_t(uint16_t(r.x)) << 48) | (uint64_t(uint16_t(r.y)) << 32) | (uint64_t(uint16_t(r.w)) << 16) |
           uint16_t(r.h);
}

// Takes the exact bits, so a shift by a fraction of a pixel counts as a change.
uint64_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }

// Without overlap the size is zero, not negative: a box from x 0 to 10 under a clip starting at 20
// gives width 0.
SDL_FRect clipped(SDL_FRect b, const DrawList& l) {
    if (!l.hasClip) return b;
    float x0 = std::max(b.x, float(l.clip.x)), y0 = std::max(b.y, float(l.clip.y));
    float x1 = std::min(b.x + b.w, float(l.clip.x + l.clip.w)), y1 = std::min(b.y + b.h, float(l.clip.y + l.clip.h));
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// The parts every kind shares, then the command goes on the list.
void add(DrawList& l, DrawCommand& c, SDL_FRect bounds) {
    c.hasClip = l.hasClip;
    c.clip = l.clip;
    c.bounds = clipped(bounds, l);
    uint64_t h = mixHash(uint64_t(c.kind), reinterpret_cast<uintptr_t>(c.texture));
    h = mixHash(h, c.content);
    h = mixHash(h, c.hasSrc ? packed(c.src) : ~0ull);
    // Taken before position, angle, colour and clip are mixed in, so a picture that moves or fades
    // keeps its identity while its hash changes.
    c.identity = mixHash(h, uint64_t(c.blend));
    // What the software renderer draws with: an upright copy or a fill on the whole pixels its rect
    // truncates to, a turned copy and triangles on their exact coordinates (a picture that changes must
    // change its hash, or the frame cache would keep the old one).
    if (c.kind != DrawCommand::Kind::Geometry && c.angle == 0 && c.flip == 0) {
        // Truncation makes x 10.2 and 10.9 hash alike, both as 10, while 11.0 gives another hash.
        for (float f : {c.dst.x, c.dst.y, c.dst.w, c.dst.h})
            h = mixHash(h, uint64_t(int64_t(f)));
    } else {
        for (float f : {c.dst.x, c.dst.y, c.dst.w, c.dst.h})
            h = mixHash(h, bitsOf(f));
    }
    h = mixHash(h, std::bit_cast<uint64_t>(c.angle));
    // Colour fills the low 32 bits, blend starts at bit 32 and flip at bit 40; SDL's built-in
    // blend modes are small enough to stay below flip.
    h = mixHash(h, (uint64_t(c.flip) << 40) | (uint64_t(c.blend) << 32) | packed(c.mod));
    h = mixHash(h, c.hasClip ? packed(c.clip) : ~0ull);
    // Mixes in the vertices themselves and not their offsets, so a shape hashes the same wherever
    // it sits in the list. Copies and fills have zero counts and skip both loops.
    for (size_t i = 0; i < c.vertexCount; ++i) {
        const SDL_Vertex& v = l.vertices[c.firstVertex + i];
        h = mixHash(h, (bitsOf(v.position.x) << 32) | bitsOf(v.position.y));
        h = mixHash(h, (bitsOf(v.tex_coord.x) << 32) | bitsOf(v.tex_coord.y));
        h = mixHash(h, packed(v.color));
    }
    for (size_t i = 0; i < c.indexCount; ++i)
        h = mixHash(h, uint64_t(l.indices[c.firstIndex + i]));
    c.hash = h;
    l.commands.push_back(c);
}

// Reads the list only for Geometry, which is why copy and fill can pass an empty one. Modulation
// and blend mode stay on a texture between draws, so they are set again for each command.
void runOne(SDL_Renderer* r, const DrawList& l, const DrawCommand& c) {
    switch (c.kind) {
    case DrawCommand::Kind::Copy:
        SDL_SetTextureColorMod(c.texture, c.mod.r, c.mod.g, c.mod.b);
        SDL_SetTextureAlphaMod(c.texture, c.mod.a);
        SDL_SetTextureBlendMode(c.texture, c.blend);
        if (c.angle == 0 && c.flip == SDL_FLIP_NONE)
            SDL_RenderCopyF(r, c.texture, c.hasSrc ? &c.src : nullptr, &c.dst);
        else
            SDL_RenderCopyExF(r, c.texture, c.hasSrc ? &c.src : nullptr, &c.dst, c.angle, nullptr,
                              static_cast<SDL_RendererFlip>(c.flip));
        break;
    case DrawCommand::Kind::Geometry:
        if (c.texture) {
            SDL_SetTextureColorMod(c.texture, 255, 255, 255);
            SDL_SetTextureAlphaMod(c.texture, 255);
            SDL_SetTextureBlendMode(c.texture, c.blend);
        } else {
            SDL_SetRenderDrawBlendMode(r, c.blend);
        }
        SDL_RenderGeometry(r, c.texture, l.vertices.data() + c.firstVertex, static_cast<int>(c.vertexCount),
                           l.indices.data() + c.firstIndex, static_cast<int>(c.indexCount));
        break;
    case DrawCommand::Kind::Fill:
        SDL_SetRenderDrawBlendMode(r, c.blend);
        SDL_SetRenderDrawColor(r, c.mod.r, c.mod.g, c.mod.b, c.mod.a);
        SDL_RenderFillRectF(r, &c.dst);
        break;
    }
}
} // namespace

// The vectors keep their capacity for the next recording. Dropping hasClip stops the last clip
// from reaching new commands; the stale rect is ignored while it is false.
void DrawList::clear() {
    commands.clear();
    vertices.clear();
    indices.clear();
    hasClip = false;
}

void DrawList::run(SDL_Renderer* r, const std::vector<char>* only, bool marked,
                   const std::vector<DrawCommand>* as, const SDL_Rect* within) const {
    // Replacement commands still index this list's vertices and indices, so their geometry ranges
    // must come from it.
    const std::vector<DrawCommand>& cmds = as ? *as : commands;
    bool clipOn = false;
    SDL_Rect clipNow{};
    // Brings the renderer in line with clipOn being false, whatever clip it had before.
    SDL_RenderSetClipRect(r, nullptr);
    for (size_t i = 0; i < cmds.size(); ++i) {
        // Marks go by command position, so the vector needs an entry for each command.
        if (only && ((*only)[i] != 0) != marked) continue;
        const DrawCommand& c = cmds[i];
        bool hasClip = c.hasClip;
        SDL_Rect clip = c.clip;
        if (within) {
            SDL_FRect w{float(within->x), float(within->y), float(within->w), float(within->h)};
            // Bounds are already cut by the command's clip. Empty ones intersect nothing, so a
            // command wholly outside its clip is skipped too.
            if (!SDL_HasIntersectionF(&c.bounds, &w)) continue;
            if (hasClip && !SDL_IntersectRect(&c.clip, within, &clip)) continue;
            if (!hasClip) clip = *within;
            hasClip = true;
        }
        // Touches the renderer's clip only when it differs from the one in force, so a run of
        // commands under one clip sets it once.
        if (hasClip != clipOn || (hasClip && !SDL_RectEquals(&clip, &clipNow))) {
            SDL_RenderSetClipRect(r, hasClip ? &clip : nullptr);
            clipOn = hasClip;
            clipNow = clip;
        }
        runOne(r, *this, c);
    }
    SDL_RenderSetClipRect(r, nullptr);
}

// Keeps a bare pointer, so the list must stay alive until this thread records elsewhere or passes
// nullptr.
void record(DrawList* list) { g_recording = list; }
DrawList* recording() { return g_recording; }

void copy(SDL_Renderer* r, SDL_Texture* t, uint64_t content, const SDL_Rect* src, const SDL_FRect& dst, SDL_Color mod,
          SDL_BlendMode blend, double angle, int flip) {
    DrawCommand c;
    c.kind = DrawCommand::Kind::Copy;
    c.texture = t;
    c.content = content;
    c.hasSrc = src != nullptr;
    // Copied by value, because the caller's rect may be gone by the time the list runs.
    if (src) c.src = *src;
    c.dst = dst;
    c.mod = mod;
    c.blend = blend;
    c.angle = angle;
    c.flip = flip;
    if (!g_recording) {
        DrawList none;
        runOne(r, none, c);
        return;
    }
    SDL_FRect b = dst;
    if (angle != 0) {
        // Turned about its centre: within the circle through its corners.
        float cx = dst.x + dst.w * 0.5f, cy = dst.y + dst.h * 0.5f, rad = 0.5f * std::hypot(dst.w, dst.h) + 1;
        // For a 30x40 rect the half diagonal is 25, so the radius is 26 and the box 52 wide, or 54
        // with the margin added below.
        b = {cx - rad, cy - rad, 2 * rad, 2 * rad};
    }
    add(*g_recording, c, {b.x - 1, b.y - 1, b.w + 2, b.h + 2});
}

void geometry(SDL_Renderer* r, SDL_Texture* t, uint64_t content, SDL_BlendMode blend, const SDL_Vertex* v, int n,
              const int* idx, int m) {
    // The bounds below start from v[0], so at least one vertex is needed.
    if (n <= 0) return;
    if (!g_recording) {
        if (t) {
            SDL_SetTextureColorMod(t, 255, 255, 255);
            SDL_SetTextureAlphaMod(t, 255);
            SDL_SetTextureBlendMode(t, blend);
        } else {
            SDL_SetRenderDrawBlendMode(r, blend);
        }
        SDL_RenderGeometry(r, t, v, n, idx, m);
        return;
    }
    DrawList& l = *g_recording;
    DrawCommand c;
    c.kind = DrawCommand::Kind::Geometry;
    c.texture = t;
    c.content = content;
    c.blend = blend;
    // Stored as offsets, since pointers would go stale when the arrays grow.
    c.firstVertex = l.vertices.size();
    c.vertexCount = static_cast<size_t>(n);
    c.firstIndex = l.indices.size();
    c.indexCount = idx ? static_cast<size_t>(m) : 0;
    l.vertices.insert(l.vertices.end(), v, v + n);
    if (idx) l.indices.insert(l.indices.end(), idx, idx + m);
    float x0 = v[0].position.x, x1 = x0, y0 = v[0].position.y, y1 = y0;
    for (int i = 1; i < n; ++i) {
        x0 = std::min(x0, v[i].position.x), x1 = std::max(x1, v[i].position.x);
        y0 = std::min(y0, v[i].position.y), y1 = std::max(y1, v[i].position.y);
    }
    add(l, c, {x0 - 1, y0 - 1, x1 - x0 + 2, y1 - y0 + 2});
}

void fill(SDL_Renderer* r, const SDL_FRect& rect, SDL_Color col, SDL_BlendMode blend) {
    DrawCommand c;
    c.kind = DrawCommand::Kind::Fill;
    c.dst = rect;
    c.mod = col;
    c.blend = blend;
    if (!g_recording) {
        DrawList none;
        runOne(r, none, c);
        return;
    }
    add(*g_recording, c, {rect.x - 1, rect.y - 1, rect.w + 2, rect.h + 2});
}

void setClip(SDL_Renderer* r, const SDL_Rect* rect) {
    if (!g_recording) {
        SDL_RenderSetClipRect(r, rect);
        return;
    }
    // The renderer is not touched while recording; add copies this clip into each later command. A
    // clip set on the renderer before recording began does not carry over.
    g_recording->hasClip = rect != nullptr;
    if (rect) g_recording->clip = *rect;
}

} // namespace eng::gfx

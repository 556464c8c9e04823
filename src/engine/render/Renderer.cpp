#include "Renderer.h"

#include "DrawList.h"

#include <algorithm>

namespace eng {

void GeometryBatch::begin(SDL_Texture* texture, bool opaque, uint64_t content) {
    texture_ = texture;
    opaque_ = opaque;
    content_ = content;
    verts_.clear();
    idx_.clear();
}

void GeometryBatch::quad(const Vec2 p[4], const SDL_FPoint uv[4], SDL_Color c) {
    SDL_Color cs[4] = {c, c, c, c};
    quad(p, uv, cs);
}

void GeometryBatch::quad(const Vec2 p[4], const SDL_FPoint uv[4], const SDL_Color c[4]) {
    int base = static_cast<int>(verts_.size());
    for (int i = 0; i < 4; ++i)
        verts_.push_back({{p[i].x, p[i].y}, c[i], uv[i]});
    // The software renderer blits an upright quad from the texture coordinates of two opposite
    // corners, which turns a quarter-turned image into a mirrored one. Nudging a corner keeps such a
    // quad on the triangle path.
    if (texture_) {
        bool flat = p[0].y == p[1].y, upright = p[0].x == p[1].x;
        if ((flat && uv[0].y != uv[1].y) || (upright && uv[0].x != uv[1].x)) verts_[base].position.x += 1e-3f;
    }
    // Two triangles sharing the diagonal from the top-left corner: the software renderer turns upright
    // quads split that way into plain blits.
    int s = 0;
    for (int i = 1; i < 4; ++i)
        if (p[i].x + p[i].y < p[s].x + p[s].y) s = i;
    for (int k : {0, 1, 2, 0, 2, 3})
        idx_.push_back(base + (s + k) % 4);
}

void GeometryBatch::flush(SDL_Renderer* r, float screenW, float screenH) {
    if (idx_.empty() || !r) {
        begin(nullptr);
        return;
    }
    float minX = verts_[0].position.x, maxX = minX, minY = verts_[0].position.y, maxY = minY;
    for (auto& v : verts_) {
        minX = std::min(minX, v.position.x);
        maxX = std::max(maxX, v.position.x);
        minY = std::min(minY, v.position.y);
        maxY = std::max(maxY, v.position.y);
    }
    if (maxX >= 0 && maxY >= 0 && minX <= screenW && minY <= screenH) {
        // Vertex colours tint; a modulation left on the texture by an earlier blit must not add to it.
        bool blend = !texture_ || !opaque_ ||
                     std::any_of(verts_.begin(), verts_.end(), [](const SDL_Vertex& v) { return v.color.a < 255; });
        gfx::geometry(r, texture_, content_, blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE, verts_.data(),
                      static_cast<int>(verts_.size()), idx_.data(), static_cast<int>(idx_.size()));
    }
    begin(nullptr);
}

} // namespace eng

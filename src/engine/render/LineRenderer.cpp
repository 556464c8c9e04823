/*
 * Reads line widths and colours from JSON and draws a polyline as one thick strip of quads.
 * Drawing moves every point to screen pixels first, then measures the length there, so width and
 * colour blend by distance travelled and not by point index. Each point gets a left and a right
 * edge position, and neighbouring quads share them, which closes the joints.
 */
#include "LineRenderer.h"
#include "engine/DataLoader.h"

#include "Graphics.h"

namespace eng {

QUIVER_COMPONENT(LineRenderer)

void FieldIO<LineWidths>::read(const nlohmann::json& j, LineWidths& out, LoadContext& ctx) {
    // A single number such as 0.2 sets both ends to 0.2.
    if (j.is_number()) {
        FieldIO<float>::read(j, out.start, ctx);
        out.end = out.start;
    } else if (j.is_array() && j.size() == 2) {
        FieldIO<float>::read(j[0], out.start, ctx);
        FieldIO<float>::read(j[1], out.end, ctx);
    } else {
        ctx.fail("expected a width or [startWidth, endWidth], got " + jsonfile::quote(j));
    }
}

void FieldIO<LineColors>::read(const nlohmann::json& j, LineColors& out, LoadContext& ctx) {
    // A two-element array counts as a pair only if its first element is not a number, so [[1, 0,
    // 0], [0, 0, 1]] is two colours while [0.5, 0.5] goes to the colour reader as one.
    bool pair = j.is_array() && j.size() == 2 && !j[0].is_number();
    if (pair) {
        FieldIO<Color>::read(j[0], out.start, ctx);
        FieldIO<Color>::read(j[1], out.end, ctx);
    } else {
        FieldIO<Color>::read(j, out.start, ctx);
        out.end = out.start;
    }
}

void LineRenderer::setPosition(int i, Vec2 p) {
    if (i < 0) return;
    // Growing fills the gap with default points: setting point 3 of a one-point list also creates
    // points 1 and 2.
    if (static_cast<size_t>(i) >= positions_.size()) positions_.resize(static_cast<size_t>(i) + 1);
    positions_[static_cast<size_t>(i)] = p;
}

Vec2 LineRenderer::getPosition(int i) const {
    return i >= 0 && static_cast<size_t>(i) < positions_.size() ? positions_[static_cast<size_t>(i)] : Vec2{};
}

namespace {
Color mix(Color a, Color b, float t) {
    return {lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t), lerp(a.a, b.a, t)};
}
} // namespace

void LineRenderer::draw(const DrawContext& ctx) {
    size_t n = positions_.size();
    if (n < 2) return;
    // Points in screen pixels, and the distance along the line for width and colour blending.
    scratch_.resize(n);
    Affine toScreen = useWorldSpace_ ? ctx.worldToScreen : ctx.worldToScreen * transform().worldMatrix();
    for (size_t i = 0; i < n; ++i)
        scratch_[i] = toScreen.point(positions_[i]);
    float total = 0;
    for (size_t i = 1; i < n; ++i)
        total += Vec2::distance(scratch_[i - 1], scratch_[i]);
    // Guards the division by total below when all points coincide.
    if (total <= 0) return;

    // Mitred strip: each point is offset along the mean of its segments' normals.
    auto segNormal = [&](size_t a, size_t b) {
        Vec2 d = (scratch_[b] - scratch_[a]).normalized();
        return Vec2{-d.y, d.x};
    };
    std::vector<Vec2> left(n), right(n);
    std::vector<SDL_Color> col(n);
    float along = 0;
    for (size_t i = 0; i < n; ++i) {
        if (i > 0) along += Vec2::distance(scratch_[i - 1], scratch_[i]);
        float t = along / total;
        // Half the width in pixels: 0.1 units at 50 pixels per unit gives 2.5. The object's own
        // scale moves the points but does not thicken the line.
        float half = 0.5f * lerp(width_.start, width_.end, t) * ctx.pixelsPerUnit;
        Vec2 nPrev = i > 0 ? segNormal(i - 1, i) : Vec2{};
        Vec2 nNext = i + 1 < n ? segNormal(i, i + 1) : Vec2{};
        Vec2 nm = (nPrev + nNext).normalized();
        // On a full reversal the two normals cancel out, so one segment's normal is used alone.
        if (nm.lengthSquared() == 0) nm = nPrev.lengthSquared() > 0 ? nPrev : nNext;
        Vec2 ref = nNext.lengthSquared() > 0 ? nNext : nPrev;
        float cosHalf = Vec2::dot(nm, ref);
        // Dividing by the cosine keeps the strip's width through a bend: a right-angle turn has
        // cosine 0.707 and a length of 1.41 times half.
        float len = cosHalf > 0.5f ? half / cosHalf : half * 2; // sharp turns: cap the mitre
        left[i] = scratch_[i] + nm * len;
        right[i] = scratch_[i] - nm * len;
        col[i] = gfx::toSDL(mix(color_.start, color_.end, t));
    }
    GeometryBatch& b = *ctx.batch;
    b.begin(nullptr);
    SDL_FPoint uv[4] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
    for (size_t i = 0; i + 1 < n; ++i) {
        // Coincident points span no length, so they get no quad.
        if (scratch_[i] == scratch_[i + 1]) continue;
        // Corners run round the quad's edge, out along the left side and back along the right.
        Vec2 p[4] = {left[i], left[i + 1], right[i + 1], right[i]};
        SDL_Color c[4] = {col[i], col[i + 1], col[i + 1], col[i]};
        b.quad(p, uv, c);
    }
    b.flush(ctx.sdl, ctx.screenW, ctx.screenH);
}

} // namespace eng

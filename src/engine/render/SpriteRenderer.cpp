#include "SpriteRenderer.h"
#include "engine/DataLoader.h"

#include "DrawList.h"
#include "Graphics.h"

#include <cmath>

namespace eng {

QUIVER_COMPONENT(SpriteRenderer)

void FieldIO<SpriteDrawMode>::read(const nlohmann::json& j, SpriteDrawMode& out, LoadContext& ctx) {
    if (j.is_number_integer() && j.get<int>() >= 0 && j.get<int>() <= 2) {
        out = static_cast<SpriteDrawMode>(j.get<int>());
        return;
    }
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        if (s == "Simple") return void(out = SpriteDrawMode::Simple);
        if (s == "Sliced") return void(out = SpriteDrawMode::Sliced);
        if (s == "Tiled") return void(out = SpriteDrawMode::Tiled);
    }
    ctx.fail("expected \"Simple\", \"Sliced\" or \"Tiled\", got " + jsonfile::quote(j));
}

void SpriteRenderer::setSprite(std::shared_ptr<Sprite> s) {
    sprite_.path = s ? s->path : std::string();
    sprite_.value = std::move(s);
}

void SpriteRenderer::setMaterial(std::shared_ptr<Material> m) {
    material_.path = m ? m->name : std::string();
    material_.value = std::move(m);
}

Vec2 SpriteRenderer::drawnSize() const {
    const Sprite* s =
        sprite_ ? sprite_.get() : (material_ && material_->texture ? material_->texture.get() : nullptr);
    if (drawMode_ != SpriteDrawMode::Simple) return size_;
    return s ? s->sizeUnits() : Vec2{};
}

namespace {

// A run of local coordinates [l0, l1] showing tile fractions [f0, f1] of one repetition.
struct Span {
    float l0, l1, f0, f1;
};

// Cuts [x0, x1] where the tile coordinate t(x) = (x - origin) / tile * scale + offset crosses an integer.
// At most max spans (tiles past that are not drawn); tile coordinates are doubles so that a step of
// one always advances, however far from the origin the area lies.
int tileSpans(float x0, float x1, float origin, float tile, float scale, float offset, Span* out, int max) {
    if (!(tile > 0) || scale == 0 || !std::isfinite(scale)) return 0;
    auto t = [&](double x) { return (x - origin) / tile * scale + offset; };
    auto l = [&](double tc) { return static_cast<float>(origin + (tc - offset) / scale * tile); };
    double t0 = t(x0), t1 = t(x1);
    if (!std::isfinite(t0) || !std::isfinite(t1) || std::fabs(t0) > 1e15 || std::fabs(t1) > 1e15) return 0;
    bool reversed = t1 < t0;
    if (reversed) std::swap(t0, t1);
    int n = 0;
    constexpr double eps = 1e-4;
    double k = std::floor(t0 + eps);
    for (int i = 0; k < t1 - eps && n < max && i <= max; k += 1, ++i) {
        double a = std::max(t0, k), b = std::min(t1, k + 1);
        if (b - a < eps) continue;
        out[n++] = {l(a), l(b), static_cast<float>(a - k), static_cast<float>(b - k)};
    }
    if (reversed)
        for (int i = 0; i < n; ++i)
            std::swap(out[i].l0, out[i].l1), std::swap(out[i].f0, out[i].f1);
    return n;
}

Vec2 screen(const Affine& m, float x, float y) { return m.point({x, y}); }

} // namespace

void SpriteRenderer::emit(GeometryBatch& batch, const Affine& m, const Sprite& s, SpriteDrawMode mode,
                          Vec2 size, Vec2 uvOffset, Vec2 uvScale, SDL_Color c) {
    if (!s.texture || s.rect.w <= 0 || s.rect.h <= 0) return;
    float texW = static_cast<float>(s.texture->width), texH = static_cast<float>(s.texture->height);
    const SDL_Rect& r = s.rect;
    // Texture coordinates of a fraction of the rect, v measured from the rect's bottom.
    auto u = [&](float f) { return (r.x + f * r.w) / texW; };
    auto v = [&](float f) { return (r.y + r.h - f * r.h) / texH; };
    auto addQuad = [&](float x0, float y0, float x1, float y1, float fu0, float fv0, float fu1, float fv1) {
        Vec2 p[4] = {screen(m, x0, y0), screen(m, x1, y0), screen(m, x1, y1), screen(m, x0, y1)};
        SDL_FPoint uv[4] = {{u(fu0), v(fv0)}, {u(fu1), v(fv0)}, {u(fu1), v(fv1)}, {u(fu0), v(fv1)}};
        batch.quad(p, uv, c);
    };
    Vec2 unit = s.sizeUnits();

    if (mode == SpriteDrawMode::Sliced) {
        float bl = s.border[0] / s.pixelsPerUnit, bb = s.border[1] / s.pixelsPerUnit;
        float br = s.border[2] / s.pixelsPerUnit, bt = s.border[3] / s.pixelsPerUnit;
        float w = std::fabs(size.x), h = std::fabs(size.y);
        float fx = bl + br > w && bl + br > 0 ? w / (bl + br) : 1,
              fy = bb + bt > h && bb + bt > 0 ? h / (bb + bt) : 1;
        float x0 = -s.pivot.x * w, y0 = -s.pivot.y * h;
        float xs[4] = {x0, x0 + bl * fx, x0 + w - br * fx, x0 + w};
        float ys[4] = {y0, y0 + bb * fy, y0 + h - bt * fy, y0 + h};
        float us[4] = {0, s.border[0] / r.w, 1 - s.border[2] / r.w, 1};
        float vs[4] = {0, s.border[1] / r.h, 1 - s.border[3] / r.h, 1};
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i)
                if (xs[i + 1] > xs[i] && ys[j + 1] > ys[j])
                    addQuad(xs[i], ys[j], xs[i + 1], ys[j + 1], us[i], vs[j], us[i + 1], vs[j + 1]);
        return;
    }

    Vec2 area = mode == SpriteDrawMode::Tiled ? Vec2{std::fabs(size.x), std::fabs(size.y)} : unit;
    float x0 = -s.pivot.x * area.x, y0 = -s.pivot.y * area.y;
    // Tiles line up with the pivot so that a tiled area of the sprite's own size equals simple drawing.
    Vec2 origin =
        mode == SpriteDrawMode::Tiled ? Vec2{-s.pivot.x * unit.x, -s.pivot.y * unit.y} : Vec2{x0, y0};
    constexpr int kMax = 64;
    Span sx[kMax], sy[kMax];
    int nx = tileSpans(x0, x0 + area.x, origin.x, unit.x, uvScale.x, uvOffset.x, sx, kMax);
    int ny = tileSpans(y0, y0 + area.y, origin.y, unit.y, uvScale.y, uvOffset.y, sy, kMax);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            addQuad(sx[i].l0, sy[j].l0, sx[i].l1, sy[j].l1, sx[i].f0, sy[j].f0, sx[i].f1, sy[j].f1);
}

// One whole image under a rotation and axis scales (mirroring included, no shear): a plain blit,
// which the software renderer does far faster than two textured triangles.
bool SpriteRenderer::blit(const DrawContext& ctx, const Affine& m, const Sprite& s, SDL_Texture* tex,
                          Color c) {
    float sx = std::sqrt(m.a * m.a + m.b * m.b), sy = std::sqrt(m.c * m.c + m.d * m.d);
    if (sx <= 0 || sy <= 0 || std::fabs(m.a * m.c + m.b * m.d) > 1e-3f * sx * sy) return false;
    Vec2 size = s.sizeUnits();
    float w = size.x * sx, h = size.y * sy;
    Vec2 centre = m.point({(0.5f - s.pivot.x) * size.x, (0.5f - s.pivot.y) * size.y});
    if (centre.x + w + h < 0 || centre.y + w + h < 0 || centre.x - w - h > ctx.screenW ||
        centre.y - w - h > ctx.screenH)
        return true; // off screen
    // Image axes (right, down) on screen: a rotation times axis scales, with one flip when mirrored.
    bool mirrored = m.a * m.d - m.b * m.c > 0;
    double angle = mirrored ? std::atan2(-m.b, -m.a) * kRad2Deg : std::atan2(m.b, m.a) * kRad2Deg;
    angle = std::round(angle * 1000) / 1000;
    SDL_FRect dst{centre.x - w * 0.5f, centre.y - h * 0.5f, w, h};
    SDL_Color k = gfx::toSDL(c);
    bool plain = k.r == 255 && k.g == 255 && k.b == 255 && k.a == 255;
    if (ctx.software && plain && !mirrored && angle == 0 && s.texture->opaque && w * h >= 256 * 256) {
        SDL_Rect d{static_cast<int>(std::lround(dst.x)), static_cast<int>(std::lround(dst.y)),
                   static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h))};
        if (SDL_Texture* scaled = scaled_.get(ctx.sdl, *s.texture, s.rect, d.w, d.h)) {
            SDL_FRect at{float(d.x), float(d.y), float(d.w), float(d.h)};
            gfx::copy(ctx.sdl, scaled, scaled_.content(), nullptr, at, k, SDL_BLENDMODE_NONE);
            return true;
        }
    }
    bool upright = angle == 0 && !mirrored;
    // A turned image leaves uncovered corners in its bounding box: those always blend.
    SDL_BlendMode blend = upright && s.texture->opaque && k.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
    gfx::copy(ctx.sdl, tex, s.texture->content(), &s.rect, dst, k, blend, upright ? 0 : angle,
              mirrored ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
    return true;
}

void SpriteRenderer::draw(const DrawContext& ctx) {
    Material* mat = material_.get();
    const Sprite* s = sprite_ ? sprite_.get() : (mat && mat->texture ? mat->texture.get() : nullptr);
    if (!s || !s->texture) return;
    Color c = color_;
    if (mat) c = {c.r * mat->color.r, c.g * mat->color.g, c.b * mat->color.b, c.a * mat->color.a};
    if (c.a <= 0) return;
    SDL_Texture* tex = s->texture->get(ctx.sdl);
    if (!tex) return;
    Affine m = ctx.worldToScreen * transform().worldMatrix();
    if (flipX_ || flipY_) m = m * Affine::trs({}, 0, {flipX_ ? -1.0f : 1.0f, flipY_ ? -1.0f : 1.0f});
    // The whole image once, unscrolled: simple drawing, or tiling an area of exactly one tile.
    Vec2 offset = mat ? mat->mainTextureOffset : Vec2{}, scale = mat ? mat->mainTextureScale : Vec2{1, 1};
    Vec2 unit = s->sizeUnits();
    bool oneTile = drawMode_ == SpriteDrawMode::Tiled && std::fabs(std::fabs(size_.x) - unit.x) < 1e-4f &&
                   std::fabs(std::fabs(size_.y) - unit.y) < 1e-4f;
    bool whole = offset == Vec2{} && scale == Vec2{1, 1} && (drawMode_ == SpriteDrawMode::Simple || oneTile);
    if (whole && blit(ctx, m, *s, tex, c)) return;
    GeometryBatch& b = *ctx.batch;
    b.begin(tex, s->texture->opaque, s->texture->content());
    emit(b, m, *s, drawMode_, size_, offset, scale, gfx::toSDL(c));
    b.flush(ctx.sdl, ctx.screenW, ctx.screenH);
}

} // namespace eng

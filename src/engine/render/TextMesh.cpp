#include "TextMesh.h"

#include "Graphics.h"

#include <cmath>

namespace eng {

QUIVER_COMPONENT(TextMesh)

void TextMesh::setFont(std::shared_ptr<Font> f) {
    font_.path = f ? f->name : std::string();
    font_.value = std::move(f);
}

Font* TextMesh::font() {
    if (!font_) font_.value = Resources::load<Font>("DejaVuSans-Bold");
    return font_.get();
}

void TextMesh::draw(const DrawContext& ctx) {
    if (text_.empty() || color_.a <= 0 || fontSize_ <= 0) return;
    Font* f = font();
    if (!f) return;
    Affine world = transform().worldMatrix();
    // Rasterise at the size the label covers on screen, so it stays sharp when scaled.
    float yScale = std::sqrt(world.c * world.c + world.d * world.d);
    float unitsPerPx = unitsPerFontPixel();
    int px = static_cast<int>(std::lround(fontSize_ * unitsPerPx * yScale * ctx.pixelsPerUnit));
    if (px < 1) return;
    px = std::min(px, 512);
    gfx::TextImage img = gfx::textImage(ctx.sdl, *f, px, text_);
    if (!img.texture) return;
    // Local size of the image: its pixels at the raster size, back in font pixels, then units.
    float k = fontSize_ * unitsPerPx / px;
    float w = img.width * k, h = img.height * k;
    int a = static_cast<int>(anchor_);
    float x0 = (a % 3 == 0) ? 0 : (a % 3 == 1 ? -w * 0.5f : -w);
    float y1 = (a / 3 == 0) ? 0 : (a / 3 == 1 ? h * 0.5f : h);
    Affine m = ctx.worldToScreen * world;
    Vec2 p[4] = {m.point({x0, y1}), m.point({x0 + w, y1}), m.point({x0 + w, y1 - h}), m.point({x0, y1 - h})};
    SDL_FPoint uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    GeometryBatch& b = *ctx.batch;
    b.begin(img.texture, false, img.content);
    b.quad(p, uv, gfx::toSDL(color_));
    b.flush(ctx.sdl, ctx.screenW, ctx.screenH);
}

} // namespace eng

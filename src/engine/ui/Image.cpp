/*
 * Draws a sprite or a plain colour rect into the placement given by the draw context, and reads
 * the drawing mode from data. drawUi takes the first case that fits: filled, no sprite, sliced
 * with a border, then the whole sprite. Upright and sliced draws share the scaled copy in drawn_,
 * while rotated or mirrored pictures bypass it.
 */
#include "Image.h"
#include "engine/DataLoader.h"

#include "../render/Graphics.h"

#include <cmath>

namespace eng {

QUIVER_COMPONENT(Image)

void FieldIO<ImageType>::read(const nlohmann::json& j, ImageType& out, LoadContext& ctx) {
    static const char* names[] = {"Simple", "Sliced", "Filled"};
    // An integer picks the mode by enum order, so 1 gives Sliced; 3 or 1.5 falls through to the
    // failure and leaves out untouched.
    if (j.is_number_integer() && j.get<int>() >= 0 && j.get<int>() <= 2) {
        out = static_cast<ImageType>(j.get<int>());
        return;
    }
    if (j.is_string())
        for (int i = 0; i < 3; ++i)
            if (j.get<std::string>() == names[i]) {
                out = static_cast<ImageType>(i);
                return;
            }
    ctx.fail("expected \"Simple\", \"Sliced\" or \"Filled\", got " + jsonfile::quote(j));
}

void Image::setSprite(std::shared_ptr<Sprite> s) {
    // The path has to be read before the move below empties s.
    sprite.path = s ? s->path : std::string();
    sprite.value = std::move(s);
}

void Image::drawUi(const UiDrawContext& ctx) {
    Color c = drawColor();
    if (c.a <= 0 || !ctx.sdl) return;
    Vec2 min = ctx.placement.min, max = ctx.placement.max;
    const Sprite* sp = sprite.get();
    if (imageType == ImageType::Filled) {
        float f = clamp01(fillAmount);
        if (f <= 0) return;
        max.x = min.x + (max.x - min.x) * f;
        if (!sp) {
            gfx::fillRect(ctx.sdl, ctx.screenRect(min, max), c);
            return;
        }
        SDL_Rect src = sp->rect;
        // The source is cropped by the same share as the rect, so the picture is revealed, not
        // squeezed: at 0.25 a 64 pixel wide sprite shows 16 columns. A tiny fill still keeps one
        // column.
        src.w = std::max(1, static_cast<int>(std::lround(sp->rect.w * f)));
        SDL_FRect dst = ctx.screenRect(min, max);
        if (ctx.angle() == 0 && !ctx.mirrored())
            gfx::drawSpriteCached(ctx.sdl, *sp, drawn_, dst, c, &src);
        else
            gfx::drawSprite(ctx.sdl, *sp, dst, c, 0, ctx.mirrored(), false, &src);
        return;
    }
    if (!sp) {
        gfx::fillRect(ctx.sdl, ctx.screenRect(), c);
        return;
    }
    if (imageType == ImageType::Sliced && sp->hasBorder()) {
        Vec2 k = ctx.axisScale();
        gfx::drawSpriteSliced(ctx.sdl, *sp, drawn_, ctx.screenRect(), c, std::min(k.x, k.y));
        return;
    }
    if (preserveAspect && sp->rect.w > 0 && sp->rect.h > 0) {
        Vec2 size = max - min;
        float aspect = static_cast<float>(sp->rect.w) / static_cast<float>(sp->rect.h);
        // A square sprite in a 200x100 rect: 2 > 1, so the height limits it to 100x100, centred
        // with 50 free on either side.
        Vec2 fit = size.x / size.y > aspect ? Vec2{size.y * aspect, size.y} : Vec2{size.x, size.x / aspect};
        Vec2 mid = (min + max) * 0.5f;
        min = mid - fit * 0.5f;
        max = mid + fit * 0.5f;
    }
    double angle = ctx.angle();
    if (angle == 0 && !ctx.mirrored()) {
        gfx::drawSpriteCached(ctx.sdl, *sp, drawn_, ctx.screenRect(min, max), c);
        return;
    }
    // Rotated or mirrored: SDL turns the unrotated rect about its centre.
    Vec2 k = ctx.axisScale();
    Vec2 centre = ctx.toScreen.point((min + max) * 0.5f);
    // Only the axis scales go into the size, because the angle is handed to drawSprite separately.
    Vec2 size{(max.x - min.x) * k.x, (max.y - min.y) * k.y};
    SDL_FRect dst{centre.x - size.x * 0.5f, centre.y - size.y * 0.5f, size.x, size.y};
    gfx::drawSprite(ctx.sdl, *sp, dst, c, angle, ctx.mirrored());
}

} // namespace eng

/*
 * Draws a label by resolving its font, scaling the size to screen pixels and handing text, rect
 * and alignment to gfx::drawText.
 */
#include "Text.h"

#include "../render/Graphics.h"

#include <cmath>

namespace eng {

QUIVER_COMPONENT(Text)


Text::Text() {
    raycastTarget = false;
    color = {0.196f, 0.196f, 0.196f, 1};
}

Font* Text::resolvedFont() {
    // The default is tried once, so a failed load is not repeated on every draw.
    if (!font && !fontTried_) {
        fontTried_ = true;
        font.path = "DejaVuSans";
        font.value = Resources::load<Font>(font.path);
    }
    return font.get();
}

int Text::screenFontSize(const UiDrawContext& ctx) const {
    // Size 24 at a vertical scale of 1.5 gives 36; tiny scales stop at 1.
    return std::max(1, static_cast<int>(std::lround(fontSize * ctx.axisScale().y)));
}

void Text::drawUi(const UiDrawContext& ctx) {
    Color c = drawColor();
    if (text_.empty() || c.a <= 0 || !ctx.sdl || fontSize <= 0) return;
    Font* f = resolvedFont();
    if (!f) return;
    gfx::drawText(ctx.sdl, *f, screenFontSize(ctx), text_, ctx.screenRect(), c, horizontalAlign(alignment),
                  verticalAlign(alignment), wrap);
}

} // namespace eng

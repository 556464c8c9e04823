#include "Text.h"

#include "../render/Graphics.h"

#include <cmath>

namespace eng {

QUIVER_COMPONENT(Text)

namespace {
const char* kAnchorNames[] = {"UpperLeft",   "UpperCenter", "UpperRight",  "MiddleLeft", "MiddleCenter",
                              "MiddleRight", "LowerLeft",   "LowerCenter", "LowerRight"};
}

void FieldIO<TextAnchor>::read(const nlohmann::json& j, TextAnchor& out, LoadContext& ctx) {
    if (j.is_number_integer() && j.get<int>() >= 0 && j.get<int>() <= 8) {
        out = static_cast<TextAnchor>(j.get<int>());
        return;
    }
    if (j.is_string())
        for (int i = 0; i < 9; ++i)
            if (j.get<std::string>() == kAnchorNames[i]) {
                out = static_cast<TextAnchor>(i);
                return;
            }
    ctx.fail("expected an alignment such as \"UpperLeft\", \"MiddleCenter\" or \"LowerRight\", got " +
             j.dump());
}

int horizontalAlign(TextAnchor a) { return static_cast<int>(a) % 3 - 1; }
int verticalAlign(TextAnchor a) { return static_cast<int>(a) / 3 - 1; }

Text::Text() {
    raycastTarget = false;
    color = {0.196f, 0.196f, 0.196f, 1};
}

Font* Text::resolvedFont() {
    if (!font && !fontTried_) {
        fontTried_ = true;
        font.path = "DejaVuSans";
        font.value = Resources::load<Font>(font.path);
    }
    return font.get();
}

int Text::screenFontSize(const UiDrawContext& ctx) const {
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

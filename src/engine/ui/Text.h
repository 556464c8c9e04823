#pragma once
// A text label widget drawn inside its rect with one of nine alignments.
#include "../Data.h"
#include "../render/Font.h"
#include "../render/TextAnchor.h"
#include "Graphic.h"

#include <string>

namespace eng {


class Text : public Graphic {
  public:
    Text();

    Asset<Font> font;  // default DejaVuSans
    int fontSize = 24; // canvas pixels (scaled with the canvas and the widget)
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = true; // break lines at the rect's width

    const std::string& text() const { return text_; }
    void setText(std::string s) { text_ = std::move(s); }
    // Pixel size on screen for the current canvas scale and widget scale.
    int screenFontSize(const UiDrawContext& ctx) const;
    // The font to draw with (the default when none is set); nullptr when no font can be opened.
    Font* resolvedFont();

    void drawUi(const UiDrawContext& ctx) override;

    template <class D>
    static void describe(D& d) {
        d.field("text", &Text::text_)
            .field("font", &Text::font)
            .field("fontSize", &Text::fontSize)
            .field("color", &Text::color)
            .field("alignment", &Text::alignment)
            .field("wrap", &Text::wrap)
            .field("raycastTarget", &Text::raycastTarget);
    }

  private:
    std::string text_;
    bool fontTried_ = false;
};


} // namespace eng

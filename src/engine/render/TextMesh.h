#pragma once
// A text label in world space, sized from its font size at the design screen height.
#include "../Data.h"
#include "../ui/Text.h" // TextAnchor and its data form, shared with the widget text
#include "Font.h"
#include "Renderer.h"

#include <string>

namespace eng {

class TextMesh : public Renderer {
  public:
    void setText(std::string t) { text_ = std::move(t); }
    const std::string& text() const { return text_; }
    void setColor(Color c) { color_ = c; }
    Color color() const { return color_; }
    // Line height in pixels on a 720-pixel-high screen.
    void setFontSize(int px) { fontSize_ = px; }
    int fontSize() const { return fontSize_; }
    // Multiplies the world size.
    void setCharacterSize(float s) { characterSize_ = s; }
    float characterSize() const { return characterSize_; }
    void setAnchor(TextAnchor a) { anchor_ = a; }
    TextAnchor anchor() const { return anchor_; }
    void setFont(std::shared_ptr<Font> f);
    // The font drawn with (DejaVuSans-Bold unless set).
    Font* font();
    // World units per font pixel at the design height.
    float unitsPerFontPixel() const { return characterSize_ * 30.0f / 720.0f; }

    void draw(const DrawContext& ctx) override;

    static void describe(Describe<TextMesh>& d) {
        d.field("text", &TextMesh::text_)
            .field("fontSize", &TextMesh::fontSize_)
            .field("characterSize", &TextMesh::characterSize_)
            .field("color", &TextMesh::color_)
            .field("anchor", &TextMesh::anchor_)
            .field("font", &TextMesh::font_)
            .field("sortingOrder", &TextMesh::sortingOrder_);
    }

  private:
    std::string text_;
    int fontSize_ = 32;
    float characterSize_ = 1;
    Color color_ = Color::white();
    TextAnchor anchor_ = TextAnchor::MiddleCenter;
    Asset<Font> font_;
};

} // namespace eng

#pragma once
// A text label in world space, sized from its font size at the design screen height.
#include "../Data.h"
#include "TextAnchor.h"
#include "Font.h"
#include "Renderer.h"

#include <string>

namespace eng {

class TextMesh : public Renderer {
  public:
    // UTF-8 text; newlines break lines.
    void setText(std::string t) { text_ = std::move(t); }
    const std::string& text() const { return text_; }
    // Colour of the glyphs.
    void setColor(Color c) { color_ = c; }
    Color color() const { return color_; }
    // Line height in pixels on a 720-pixel-high screen.
    void setFontSize(int px) { fontSize_ = px; }
    int fontSize() const { return fontSize_; }
    // Multiplies the world size.
    void setCharacterSize(float s) { characterSize_ = s; }
    float characterSize() const { return characterSize_; }
    // Which point of the text box sits on the object's origin.
    void setAnchor(TextAnchor a) { anchor_ = a; }
    TextAnchor anchor() const { return anchor_; }
    // Font of the label (nullptr: the default).
    void setFont(std::shared_ptr<Font> f);
    // The font drawn with (DejaVuSans-Bold unless set).
    Font* font();
    // World units per font pixel at the design height.
    float unitsPerFontPixel() const { return characterSize_ * 30.0f / 720.0f; }

    // Draws the text image through the object's world matrix.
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

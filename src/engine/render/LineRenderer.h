#pragma once
// A polyline drawn as a thick strip, width and colour blended from its start to its end.
#include "../Data.h"
#include "Renderer.h"

#include <vector>

namespace eng {

// Start and end width in world units; data: a number (both) or [start, end].
struct LineWidths {
    float start = 0.1f;
    float end = 0.1f;
};
// Start and end colour; data: one colour (both) or [startColour, endColour].
struct LineColors {
    Color start = Color::white();
    Color end = Color::white();
};
template <>
struct FieldIO<LineWidths> {
    static void read(const nlohmann::json& j, LineWidths& out, LoadContext& ctx);
};
template <>
struct FieldIO<LineColors> {
    static void read(const nlohmann::json& j, LineColors& out, LoadContext& ctx);
};

class LineRenderer : public Renderer {
  public:
    // The points of the line, in order.
    void setPositions(std::vector<Vec2> points) { positions_ = std::move(points); }
    const std::vector<Vec2>& positions() const { return positions_; }
    // Sets point i, growing the list when i is past its end.
    void setPosition(int i, Vec2 p);
    // Point i, or (0, 0) outside the list.
    Vec2 getPosition(int i) const;
    int positionCount() const { return static_cast<int>(positions_.size()); }
    // Grows (with points at the origin) or shrinks the list.
    void setPositionCount(int n) { positions_.resize(n > 0 ? static_cast<size_t>(n) : 0); }
    // Width in world units at the first and the last point, blended along the length.
    float startWidth() const { return width_.start; }
    float endWidth() const { return width_.end; }
    void setStartWidth(float w) { width_.start = w; }
    void setEndWidth(float w) { width_.end = w; }
    void setWidth(float start, float end) { width_ = {start, end}; }
    // Colour at the first and the last point, blended along the length.
    Color startColor() const { return color_.start; }
    Color endColor() const { return color_.end; }
    void setStartColor(Color c) { color_.start = c; }
    void setEndColor(Color c) { color_.end = c; }
    void setColors(Color start, Color end) { color_ = {start, end}; }
    // Points are world positions (true) or local to the object (false).
    bool useWorldSpace() const { return useWorldSpace_; }
    void setUseWorldSpace(bool w) { useWorldSpace_ = w; }

    // Draws a mitred strip with SDL_RenderGeometry.
    void draw(const DrawContext& ctx) override;

    static void describe(Describe<LineRenderer>& d) {
        d.field("positions", &LineRenderer::positions_)
            .field("width", &LineRenderer::width_)
            .field("color", &LineRenderer::color_)
            .field("useWorldSpace", &LineRenderer::useWorldSpace_)
            .field("sortingOrder", &LineRenderer::sortingOrder_);
    }

  private:
    std::vector<Vec2> positions_;
    LineWidths width_;
    LineColors color_;
    bool useWorldSpace_ = true;
    std::vector<Vec2> scratch_;
};

} // namespace eng

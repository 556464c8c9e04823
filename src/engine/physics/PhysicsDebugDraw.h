#pragma once
// Physics debug overlay: a b2Draw that records shapes in world units for the drawing module.
#include "../Math.h"

#include <box2d/b2_draw.h>
#include <vector>

namespace eng {

// One recorded primitive, in world coordinates.
struct DebugShape {
    enum class Kind { Segment, Polygon, Circle, Point };
    Kind kind = Kind::Segment;
    Color color;
    bool solid = false;       // filled polygon or disc (draw the outline too)
    std::vector<Vec2> points; // segment: 2 ends; polygon: vertices CCW; circle/point: the centre
    float radius = 0;         // circle radius; point size in pixels
};

// Colours the overlay uses, so a legend can name them.
namespace DebugColors {
constexpr Color dynamicBody{0.9f, 0.7f, 0.7f, 1};
constexpr Color sleepingBody{0.6f, 0.6f, 0.6f, 1};
constexpr Color kinematicBody{0.5f, 0.5f, 0.9f, 1};
constexpr Color staticBody{0.5f, 0.9f, 0.5f, 1};
constexpr Color notSimulated{0.5f, 0.5f, 0.3f, 1};
constexpr Color trigger{1.0f, 0.85f, 0.2f, 1};
constexpr Color joint{0.5f, 0.8f, 0.8f, 1};
constexpr Color contact{1.0f, 0.2f, 0.2f, 1};
} // namespace DebugColors

// Records Box2D's debug callbacks into a shape list.
class PhysicsDebugDraw : public b2Draw {
  public:
    explicit PhysicsDebugDraw(std::vector<DebugShape>& out) : out_(out) {}
    void DrawPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) override;
    void DrawSolidPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) override;
    void DrawCircle(const b2Vec2& center, float radius, const b2Color& color) override;
    void DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis,
                         const b2Color& color) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) override;
    void DrawTransform(const b2Transform& xf) override;
    void DrawPoint(const b2Vec2& p, float size, const b2Color& color) override;

  private:
    std::vector<DebugShape>& out_;
};

// Appends the running engine's physics picture to `out`: colliders (triggers in their own colour),
// joints and the contact points of the last step. Nothing when no physics world runs.
void collectPhysicsDebugShapes(std::vector<DebugShape>& out);

} // namespace eng

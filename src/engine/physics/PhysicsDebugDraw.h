#pragma once
// Physics debug overlay: shapes in world units for the drawing module.
#include "../Math.h"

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

// Appends the running engine's physics picture to `out`: colliders (triggers in their own colour),
// joints and the contact points of the last step. Nothing when no physics world runs.
void collectPhysicsDebugShapes(std::vector<DebugShape>& out);

} // namespace eng

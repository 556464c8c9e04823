/*
 * Turns Box2D's debug-draw callbacks into DebugShape records, so the picture can be drawn without
 * Box2D types. Each callback appends to out_ in call order, and the solid variants reuse the
 * outline ones and then mark the record just added. The free function at the end asks the current
 * physics world, if there is one, to fill the caller's list.
 */
#include "PhysicsDebugDraw.h"

#include "Box2D.h"
#include "Physics2D.h"

namespace eng {

namespace {
Color toColor(const b2Color& c) { return {c.r, c.g, c.b, c.a}; }
Vec2 toVec(const b2Vec2& v) { return {v.x, v.y}; }
} // namespace

void PhysicsDebugDraw::DrawPolygon(const b2Vec2* v, int32 n, const b2Color& color) {
    DebugShape s;
    s.kind = DebugShape::Kind::Polygon;
    s.color = toColor(color);
    for (int32 i = 0; i < n; ++i)
        s.points.push_back(toVec(v[i]));
    out_.push_back(std::move(s));
}

void PhysicsDebugDraw::DrawSolidPolygon(const b2Vec2* v, int32 n, const b2Color& color) {
    DrawPolygon(v, n, color);
    // Relies on DrawPolygon having just pushed exactly one record, so back() is this polygon.
    out_.back().solid = true;
}

void PhysicsDebugDraw::DrawCircle(const b2Vec2& c, float radius, const b2Color& color) {
    DebugShape s;
    s.kind = DebugShape::Kind::Circle;
    s.color = toColor(color);
    s.points = {toVec(c)};
    s.radius = radius;
    out_.push_back(std::move(s));
}

void PhysicsDebugDraw::DrawSolidCircle(const b2Vec2& c, float radius, const b2Vec2& axis,
                                       const b2Color& color) {
    DrawCircle(c, radius, color);
    out_.back().solid = true;
    // The spoke runs from the centre to the rim. It comes after the solid flag is set, because it
    // becomes the new back() of out_.
    DrawSegment(c, c + radius * axis, color); // shows the turn
}

void PhysicsDebugDraw::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) {
    DebugShape s;
    s.kind = DebugShape::Kind::Segment;
    s.color = toColor(color);
    s.points = {toVec(p1), toVec(p2)};
    out_.push_back(std::move(s));
}

void PhysicsDebugDraw::DrawTransform(const b2Transform& xf) {
    // Axis length in world units; x is drawn red and y green.
    const float len = 0.4f;
    DrawSegment(xf.p, xf.p + len * xf.q.GetXAxis(), b2Color(1, 0, 0));
    DrawSegment(xf.p, xf.p + len * xf.q.GetYAxis(), b2Color(0, 1, 0));
}

void PhysicsDebugDraw::DrawPoint(const b2Vec2& p, float size, const b2Color& color) {
    DebugShape s;
    s.kind = DebugShape::Kind::Point;
    s.color = toColor(color);
    s.points = {toVec(p)};
    s.radius = size;
    out_.push_back(std::move(s));
}

void collectPhysicsDebugShapes(std::vector<DebugShape>& out) {
    if (PhysicsWorld* w = PhysicsWorld::current()) w->debugDrawInto(out);
}

} // namespace eng

#pragma once
// Box2D for the physics layer's own .cpp files only: the component headers forward-declare its types.
#include "../Math.h"
#include "Collider2D.h"
#include "Joint2D.h"
#include "PhysicsDebugDraw.h"
#include "Rigidbody2D.h"

#include <box2d/box2d.h>
#include <vector>

namespace eng {

inline Vec2 fromB2(const b2Vec2& v) { return {v.x, v.y}; }
inline b2Vec2 toB2(Vec2 v) { return {v.x, v.y}; }

// The Box2D objects behind the components, which their headers keep to themselves: for the physics
// tests and the benchmark that compare with a bare Box2D world.
struct Box2DAccess {
    static b2Body* body(const Rigidbody2D& r) { return r.body(); }
    static b2Body* body(const Collider2D& c) { return c.body(); }
    static std::vector<b2Fixture*> fixtures(const Collider2D& c) { return c.fixtures(); }
    static b2Joint* joint(const Joint2D& j) { return j.joint(); }
    static b2World& world(PhysicsWorld& w) { return w.world(); }
};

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

} // namespace eng

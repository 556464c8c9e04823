#pragma once
// A polygon collider: any simple polygon, split into convex pieces Box2D accepts.
#include "Collider2D.h"

#include <vector>

namespace eng {

class PolygonCollider2D : public Collider2D {
  public:
    std::vector<Vec2> points; // outline in the object's local units, either winding
    void setPoints(std::vector<Vec2> p) { points = std::move(p), shapeChanged(); }

    static void describe(Describe<PolygonCollider2D>& d) {
        Collider2D::describe(d);
        d.field("points", &PolygonCollider2D::points);
    }

  protected:
    void shapeKey(ShapeKey& key) const override;
    void buildShapes(const Affine& toBody, ShapeSink& sink) const override;

  private:
    // Convex split of `points`, kept while they stay the same (an affine map keeps pieces convex).
    mutable std::vector<Vec2> splitOf_;
    mutable std::vector<std::vector<Vec2>> pieces_;
};

// Most vertices of one convex piece (Box2D's polygon limit).
inline constexpr int kMaxPolygonVertices = 8;

// Splits a simple polygon (either winding) into convex counter-clockwise pieces of at most
// `maxVertices` vertices: ear clipping, then merging neighbours while they stay convex.
std::vector<std::vector<Vec2>> convexPieces(std::vector<Vec2> outline,
                                            int maxVertices = kMaxPolygonVertices);

} // namespace eng

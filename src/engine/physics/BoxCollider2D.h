#pragma once
// A box collider: a rectangle of `size` around `offset`, optionally with rounded edges.
#include "Collider2D.h"

namespace eng {

class BoxCollider2D : public Collider2D {
  public:
    Vec2 size{1, 1};      // in the object's local units
    float edgeRadius = 0; // rounds the corners, growing the box outwards
    void setSize(Vec2 s) { size = s, shapeChanged(); }
    void setEdgeRadius(float r) { edgeRadius = r, shapeChanged(); }

    static void describe(Describe<BoxCollider2D>& d) {
        Collider2D::describe(d);
        d.field("size", &BoxCollider2D::size, 0, 1e6).field("edgeRadius", &BoxCollider2D::edgeRadius, 0, 1e6);
    }

  protected:
    void shapeKey(ShapeKey& key) const override;
    void buildShapes(const Affine& toBody, ShapeSink& sink) const override;
};

} // namespace eng

#pragma once
// A circle collider; under a non-uniform scale the radius follows the larger axis.
#include "Collider2D.h"

namespace eng {

class CircleCollider2D : public Collider2D {
  public:
    float radius = 0.5f; // in the object's local units
    void setRadius(float r) { radius = r, shapeChanged(); }

    static void describe(Describe<CircleCollider2D>& d) {
        Collider2D::describe(d);
        d.field("radius", &CircleCollider2D::radius, 0, 1e6);
    }

  protected:
    void shapeKey(ShapeKey& key) const override;
    void buildShapes(const Affine& toBody, ShapeSink& sink) const override;
};

} // namespace eng

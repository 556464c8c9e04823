/*
 * Emits one circle in the body frame and records its radius for change detection.
 */
#include "CircleCollider2D.h"
#include "Box2D.h"

#include <cmath>

namespace eng {

QUIVER_COMPONENT(CircleCollider2D)

void CircleCollider2D::shapeKey(ShapeKey& key) const { key.add(radius); }

void CircleCollider2D::buildShapes(const Affine& toBody, ShapeSink& sink) const {
    float scale = std::max(Vec2{toBody.a, toBody.b}.length(), Vec2{toBody.c, toBody.d}.length());
    // A radius of -0.5 under scale (2, 3) becomes 1.5.
    sink.circle(toBody.point(offset), std::fabs(radius) * scale);
}

} // namespace eng

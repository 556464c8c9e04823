/*
 * Turns a box's size, offset and edge radius into one four-cornered polygon in the body frame, and
 * lists the values whose change calls for new fixtures.
 */
#include "BoxCollider2D.h"
#include "Box2D.h"

#include <cmath>

namespace eng {

QUIVER_COMPONENT(BoxCollider2D)

void BoxCollider2D::shapeKey(ShapeKey& key) const {
    key.add(size.x);
    key.add(size.y);
    key.add(edgeRadius);
}

void BoxCollider2D::buildShapes(const Affine& toBody, ShapeSink& sink) const {
    // fabs makes a negative size build the same box: (-2, 1) gives half extents 1 and 0.5.
    float hx = std::fabs(size.x) * 0.5f, hy = std::fabs(size.y) * 0.5f;
    std::vector<Vec2> corners{toBody.point(offset + Vec2{-hx, -hy}), toBody.point(offset + Vec2{hx, -hy}),
                              toBody.point(offset + Vec2{hx, hy}), toBody.point(offset + Vec2{-hx, hy})};
    // The rounding grows with the larger scale axis, as a circle's radius does.
    float scale = std::max(Vec2{toBody.a, toBody.b}.length(), Vec2{toBody.c, toBody.d}.length());
    sink.polygon(corners, edgeRadius > 0 ? edgeRadius * scale : 0.0f);
}

} // namespace eng

// The application icon at the desktop's usual sizes: a bow drawn with an arrow nocked, on a sky tile.
// Drawn in a 256-unit square and scaled, so every size is the same picture.
#include "Icons.h"

#include <algorithm>

namespace artgen {

namespace {

Canvas icon(int size) {
    Canvas c(size, size);
    const float k = float(size) / 256.f;
    auto p = [k](float x, float y) { return V2{x * k, y * k}; };
    // Thin lines would vanish at 16 pixels: strokes never go below about one pixel.
    auto w = [k](float width) { return std::max(width * k, 0.9f); };

    Shape tile = roundRect(p(128, 128), p(118, 118), 44 * k);
    c.fill(tile, linear(p(0, 10), hex(0x5ec8f2), p(0, 246), hex(0x2f6fc4)));
    c.fill(intersect(tile, circle(p(196, 206), 88 * k)), withAlpha(hex(0x8fe07a), 0.9f));
    c.fill(hollow(tile, w(5)), withAlpha(hex(0x173a6b), 0.8f));

    // The bow's limbs bend away from the string, which runs between the two tips.
    V2 centre = p(86, 170);
    const float r = 112 * k;
    Shape limbs = arc(centre, r, 5, 85, w(11));
    outlined(c, limbs, hex(0xb8743a), w(5));
    c.fill(arc(centre, r - 3 * k, 12, 78, w(3)), withAlpha(hex(0xf2c48d), 0.9f));
    V2 tipA = polar(centre, r, 5), tipB = polar(centre, r, 85);
    V2 nock = p(122, 134);
    c.fill(polyline({tipA, nock, tipB}, w(2.6f)), ink::kCream);

    // The arrow along the drawing direction, its head past the bow.
    V2 tail = p(62, 194), head = p(214, 42);
    V2 dir = (head - tail) * (1.f / length(head - tail));
    V2 side{-dir.y, dir.x};
    Shape feathers = unite(polygon({tail, tail + dir * (34 * k), tail + dir * (44 * k) + side * (16 * k),
                                    tail + dir * (8 * k) + side * (18 * k)}),
                           polygon({tail, tail + dir * (34 * k), tail + dir * (44 * k) - side * (16 * k),
                                    tail + dir * (8 * k) - side * (18 * k)}));
    outlined(c, feathers, hex(0xff8f3d), w(5));
    outlined(c, capsule(tail, head - dir * (20 * k), w(5)), hex(0xd9a066), w(4.5f));
    Shape tip = polygon({head, head - dir * (44 * k) + side * (20 * k), head - dir * (32 * k),
                         head - dir * (44 * k) - side * (20 * k)});
    outlined(c, tip, hex(0xd3dce6), w(5));
    return c;
}

} // namespace

std::vector<Icon> drawIcons() {
    std::vector<Icon> out;
    for (int size : kIconSizes)
        out.push_back({size, icon(size)});
    return out;
}

} // namespace artgen

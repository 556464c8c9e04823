/*
 * Turns distance functions into anti-aliased pixels. Shape builders return closures paired with a
 * bounding box, and the combining functions wrap those closures by value, so a built shape doesn't
 * depend on its sources staying alive. Canvas::fill visits the pixels near the box, turns distance
 * into coverage and blends the paint over what is there, which makes call order the layer order. A
 * box that is too small cuts the shape off, one that is too large only costs time. toRGBA8 finally
 * converts the premultiplied floats to bytes.
 */
#include "Raster.h"

#include <algorithm>

namespace artgen {

namespace {

// Stands in for infinity but stays finite, so that boxes can be grown, clipped and cast to int. A
// box running from kFar to -kFar is empty: the first union replaces it, and fill loops over
// nothing.
constexpr float kFar = 1e6f;

float clamp01(float v) { return std::clamp(v, 0.f, 1.f); }
Box boxOf(V2 c, float r) { return {c.x - r, c.y - r, c.x + r, c.y + r}; }
Box boxUnion(Box a, Box b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}
Box boxIntersect(Box a, Box b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}
Box boxGrow(Box b, float r) { return {b.x0 - r, b.y0 - r, b.x1 + r, b.y1 + r}; }

// Projects p onto the line and clamps to the segment's ends. With a {0,0}, b {10,0} and p {13,4},
// h is 1.3 clamped to 1, giving 5. A segment of zero length counts as a point, which makes its
// capsule a circle.
float segmentDistance(V2 p, V2 a, V2 b) {
    V2 pa = p - a, ba = b - a;
    float len2 = dot(ba, ba);
    float h = len2 > 0 ? clamp01(dot(pa, ba) / len2) : 0.f;
    return length(pa - ba * h);
}

} // namespace

// The signs differ from the textbook matrix because y points down: {1, 0} turned by 90 becomes {0,
// -1}, which is up on screen.
V2 rotate(V2 v, float degrees) {
    float a = degrees * kPi / 180.f, c = std::cos(a), s = std::sin(a);
    return {v.x * c + v.y * s, -v.x * s + v.y * c};
}

V2 polar(V2 centre, float radius, float degrees) { return centre + rotate({radius, 0}, degrees); }

Col hex(uint32_t rgb, float alpha) {
    return {float((rgb >> 16) & 0xff) / 255.f, float((rgb >> 8) & 0xff) / 255.f, float(rgb & 0xff) / 255.f,
            alpha};
}

Col mix(Col a, Col b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Col withAlpha(Col c, float alpha) { return {c.r, c.g, c.b, alpha}; }

Shape circle(V2 c, float r) {
    return {[=](V2 p) { return length(p - c) - r; }, boxOf(c, r)};
}

// Divides the scaled distance by its gradient to get back to pixels. With radii {10, 5} and a
// point 20 to the right, k0 is 2 and k1 is 0.2, giving 10. Near the centre k1 goes to 0, so the
// smaller radius is returned instead of 0/0.
Shape ellipse(V2 c, V2 r) {
    return {[=](V2 p) {
                V2 q = p - c;
                float k0 = length({q.x / r.x, q.y / r.y});
                float k1 = length({q.x / (r.x * r.x), q.y / (r.y * r.y)});
                if (k1 < 1e-6f) return -std::min(r.x, r.y);
                return k0 * (k0 - 1.f) / k1;
            },
            {c.x - r.x, c.y - r.y, c.x + r.x, c.y + r.y}};
}

Shape capsule(V2 a, V2 b, float r) {
    return {[=](V2 p) { return segmentDistance(p, a, b) - r; },
            boxGrow(boxUnion(boxOf(a, 0), boxOf(b, 0)), r)};
}

Shape roundRect(V2 c, V2 half, float radius, float degrees) {
    // A radius above a half extent would push the corner centres past the middle, so it is capped;
    // an oversized radius gives a pill.
    radius = std::min({radius, half.x, half.y});
    // A turned rectangle gets a box from its half diagonal, which holds at any angle.
    Box box =
        degrees == 0 ? Box{c.x - half.x, c.y - half.y, c.x + half.x, c.y + half.y} : boxOf(c, length(half));
    return {[=](V2 p) {
                // Turning the point backwards is the same as turning the rectangle forwards.
                V2 q = rotate(p - c, -degrees);
                // Measures from the rectangle shrunk by the radius, which is taken off again at
                // the end. With half {10, 5}, radius 2 and q {13, 0}, d is {5, -3} and the result
                // 5 - 2 = 3; at the centre it is -3 - 2 = -5.
                V2 d{std::abs(q.x) - half.x + radius, std::abs(q.y) - half.y + radius};
                V2 outside{std::max(d.x, 0.f), std::max(d.y, 0.f)};
                return length(outside) + std::min(std::max(d.x, d.y), 0.f) - radius;
            },
            box};
}

Shape rectLTRB(float left, float top, float right, float bottom, float radius) {
    return roundRect({(left + right) / 2, (top + bottom) / 2}, {(right - left) / 2, (bottom - top) / 2},
                     radius);
}

// Needs at least one vertex, since the closure reads v[0]. Either winding works, and the outline
// closes by itself because j starts at the last vertex.
Shape polygon(std::vector<V2> v) {
    Box box{kFar, kFar, -kFar, -kFar};
    for (V2 p : v)
        box = boxUnion(box, boxOf(p, 0));
    return {[v = std::move(v)](V2 p) {
                size_t n = v.size();
                float d = dot(p - v[0], p - v[0]);
                float s = 1.f;
                for (size_t i = 0, j = n - 1; i < n; j = i, ++i) {
                    V2 e = v[j] - v[i], w = p - v[i];
                    V2 b = w - e * clamp01(dot(w, e) / dot(e, e));
                    // Stays squared until the end, so one square root serves all edges.
                    d = std::min(d, dot(b, b));
                    // Flips the sign for each edge that crosses the point's row to its right; an
                    // odd count leaves it negative, meaning inside. Using >= at one end and < at
                    // the other counts a shared vertex once and skips level edges.
                    bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
                    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
                }
                return s * std::sqrt(d);
            },
            box};
}

Shape ring(V2 c, float r, float t) {
    return {[=](V2 p) { return std::abs(length(p - c) - r) - t; }, boxOf(c, r + t)};
}

// Expects a0 <= a1. The point is turned so that the arc's middle lies on +x, which keeps atan2's
// jump at 180 degrees away from it: for 150 to 210, a point at 200 is tested as 20 against a half
// angle of 30. Beyond the ends, the distance to the nearer end point makes the round caps.
Shape arc(V2 c, float r, float a0, float a1, float t) {
    float mid = (a0 + a1) / 2, half = (a1 - a0) / 2 * kPi / 180.f;
    V2 e0 = polar(c, r, a0), e1 = polar(c, r, a1);
    return {[=](V2 p) {
                V2 q = rotate(p - c, -mid);
                float ang = std::atan2(-q.y, q.x);
                if (std::abs(ang) <= half) return std::abs(length(q) - r) - t;
                return std::min(length(p - e0), length(p - e1)) - t;
            },
            boxOf(c, r + t)};
}

// Fewer than two points give no parts, and the empty union paints nothing.
Shape polyline(const std::vector<V2>& pts, float r) {
    std::vector<Shape> parts;
    for (size_t i = 1; i < pts.size(); ++i)
        parts.push_back(capsule(pts[i - 1], pts[i], r));
    return unite(parts);
}

// The normal may have any length but zero. The huge box lets intersect keep the other shape's box.
Shape halfPlane(V2 point, V2 normal) {
    V2 n = normal * (1.f / length(normal));
    return {[=](V2 p) { return dot(p - point, n); }, {-kFar, -kFar, kFar, kFar}};
}

// Tips and notches alternate, 180 / points degrees apart, and `degrees` is the direction of the
// first tip.
Shape star(V2 c, int points, float outer, float inner, float degrees) {
    std::vector<V2> v;
    for (int i = 0; i < points * 2; ++i)
        v.push_back(polar(c, i % 2 ? inner : outer, degrees + 180.f * float(i) / float(points)));
    return polygon(std::move(v));
}

Shape unite(const Shape& a, const Shape& b) {
    return {[a, b](V2 p) { return std::min(a(p), b(p)); }, boxUnion(a.box, b.box)};
}

Shape unite(const std::vector<Shape>& shapes) {
    Box box{kFar, kFar, -kFar, -kFar};
    for (const Shape& s : shapes)
        box = boxUnion(box, s.box);
    return {[shapes](V2 p) {
                float d = kFar;
                for (const Shape& s : shapes)
                    d = std::min(d, s(p));
                return d;
            },
            box};
}

// Shapes that don't meet can give an inverted box, which fill treats as empty.
Shape intersect(const Shape& a, const Shape& b) {
    return {[a, b](V2 p) { return std::max(a(p), b(p)); }, boxIntersect(a.box, b.box)};
}

Shape subtract(const Shape& a, const Shape& b) {
    return {[a, b](V2 p) { return std::max(a(p), -b(p)); }, a.box};
}

Shape inflate(const Shape& s, float r) {
    // A negative r shrinks the shape but leaves the box as it was, which still encloses it.
    return {[s, r](V2 p) { return s(p) - r; }, boxGrow(s.box, std::max(r, 0.f))};
}

Shape translate(const Shape& s, V2 o) {
    return {[s, o](V2 p) { return s(p - o); },
            {s.box.x0 + o.x, s.box.y0 + o.y, s.box.x1 + o.x, s.box.y1 + o.y}};
}

Shape hollow(const Shape& s, float t) {
    return {[s, t](V2 p) { return std::abs(s(p)) - t; }, boxGrow(s.box, t)};
}

Paint solid(Col c) {
    return [c](V2) { return c; };
}

// Colours stay flat before p0 and after p1. The two points must differ, as len2 is a divisor.
Paint linear(V2 p0, Col c0, V2 p1, Col c1) {
    V2 d = p1 - p0;
    float len2 = dot(d, d);
    return [=](V2 p) { return mix(c0, c1, clamp01(dot(p - p0, d) / len2)); };
}

Paint radial(V2 centre, float radius, Col inner, Col outer) {
    return [=](V2 p) { return mix(inner, outer, clamp01(length(p - centre) / radius)); };
}

Canvas::Canvas(int w, int h) : w_(w), h_(h), px_(size_t(w) * size_t(h)) {}

void Canvas::fill(const Shape& s, const Paint& paint, float soft) {
    // The ramp reaches soft / 2 outside the edge, so the box is widened before clipping or glows
    // would be cut square.
    Box b = boxIntersect(boxGrow(s.box, soft + 1.f), {0, 0, float(w_), float(h_)});
    int x0 = int(std::floor(b.x0)), y0 = int(std::floor(b.y0));
    int x1 = int(std::ceil(b.x1)), y1 = int(std::ceil(b.y1));
    for (int y = std::max(y0, 0); y < std::min(y1, h_); ++y) {
        for (int x = std::max(x0, 0); x < std::min(x1, w_); ++x) {
            V2 p{float(x) + 0.5f, float(y) + 0.5f};
            float d = s(p);
            // At soft 1, coverage is 1 half a pixel inside, 0.5 on the edge and 0 half a pixel
            // outside.
            float cov = clamp01(0.5f - d / std::max(soft, 1.f));
            // Eases both ends of a wide ramp so that no visible band marks where a glow starts or
            // stops.
            if (soft > 1.f) cov = cov * cov * (3.f - 2.f * cov);
            if (cov <= 0.f) continue;
            Col c = paint(p);
            float a = clamp01(c.a * cov);
            Col& dst = px_[size_t(y) * size_t(w_) + size_t(x)];
            // Paint colours are straight alpha and get multiplied by a here, while dst is already
            // premultiplied. Two layers of 0.5 give an alpha of 0.75.
            dst = {c.r * a + dst.r * (1 - a), c.g * a + dst.g * (1 - a), c.b * a + dst.b * (1 - a),
                   a + dst.a * (1 - a)};
        }
    }
}

// Paints three copies for one wrapped axis and nine for both; fill clips those off the canvas. The
// paint is shifted with its copy, so gradients match across the seam.
void Canvas::fillWrapped(const Shape& s, const Paint& paint, bool wrapX, bool wrapY, float soft) {
    for (int j = wrapY ? -1 : 0; j <= (wrapY ? 1 : 0); ++j) {
        for (int i = wrapX ? -1 : 0; i <= (wrapX ? 1 : 0); ++i) {
            V2 o{float(i * w_), float(j * h_)};
            fill(
                translate(s, o), [&paint, o](V2 p) { return paint(p - o); }, soft);
        }
    }
}

std::vector<uint8_t> Canvas::toRGBA8() const {
    struct Straight {
        float r, g, b;
        bool known;
    };
    std::vector<Straight> colour(px_.size());
    for (size_t i = 0; i < px_.size(); ++i) {
        const Col& c = px_[i];
        // Below half an 8-bit step alpha rounds to 0 and dividing by it would magnify noise, so
        // such a pixel waits for a neighbour's colour.
        if (c.a > 0.5f / 255.f)
            colour[i] = {c.r / c.a, c.g / c.a, c.b / c.a, true};
        else
            colour[i] = {0, 0, 0, false};
    }
    // Bleed edge colours a few pixels outwards into the transparent area.
    for (int pass = 0; pass < 3; ++pass) {
        // Reads the old pass and writes a copy, so colour spreads one pixel per pass in all
        // directions instead of running along the scan.
        std::vector<Straight> next = colour;
        for (int y = 0; y < h_; ++y) {
            for (int x = 0; x < w_; ++x) {
                size_t i = size_t(y) * size_t(w_) + size_t(x);
                if (colour[i].known) continue;
                float r = 0, g = 0, b = 0;
                int n = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= w_ || ny >= h_) continue;
                        const Straight& s = colour[size_t(ny) * size_t(w_) + size_t(nx)];
                        if (!s.known) continue;
                        r += s.r, g += s.g, b += s.b, ++n;
                    }
                }
                if (n) next[i] = {r / float(n), g / float(n), b / float(n), true};
            }
        }
        colour.swap(next);
    }
    auto to8 = [](float v) { return uint8_t(std::lround(clamp01(v) * 255.f)); };
    std::vector<uint8_t> out(px_.size() * 4);
    for (size_t i = 0; i < px_.size(); ++i) {
        // Alpha comes from the canvas itself, so the bleeding never makes a pixel visible.
        uint8_t a = to8(px_[i].a);
        out[i * 4 + 0] = to8(colour[i].r);
        out[i * 4 + 1] = to8(colour[i].g);
        out[i * 4 + 2] = to8(colour[i].b);
        out[i * 4 + 3] = a;
    }
    return out;
}

// Only the fixed step changes s_; the mixing works on a copy. Unsigned overflow wraps by
// definition, so a seed gives the same sequence everywhere.
uint64_t Rng::next() {
    // splitmix64
    uint64_t z = (s_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

} // namespace artgen

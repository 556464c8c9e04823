#pragma once
// A small anti-aliased rasteriser: shapes are signed-distance functions in pixel space
// (x right, y down, pixel centres at +0.5), composited onto a premultiplied RGBA float canvas.
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace artgen {

struct V2 {
    float x = 0, y = 0;
};
inline V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
inline V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
inline V2 operator-(V2 a) { return {-a.x, -a.y}; }
inline V2 operator*(V2 a, float s) { return {a.x * s, a.y * s}; }
inline float dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
inline float length(V2 a) { return std::sqrt(dot(a, a)); }
inline V2 lerp(V2 a, V2 b, float t) { return a + (b - a) * t; }
// Rotates counter-clockwise as seen on screen (y points down).
V2 rotate(V2 v, float degrees);
// Point at `degrees` (counter-clockwise on screen from +x) on a circle.
V2 polar(V2 centre, float radius, float degrees);

constexpr float kPi = 3.14159265358979f;

struct Col {
    float r = 0, g = 0, b = 0, a = 0;
};
Col hex(uint32_t rgb, float alpha = 1.f);
Col mix(Col a, Col b, float t);
Col withAlpha(Col c, float alpha);

struct Box {
    float x0, y0, x1, y1;
};

struct Shape {
    std::function<float(V2)> sdf; // negative inside, distance in pixels
    Box box;                      // the shape lies inside this box
    float operator()(V2 p) const { return sdf(p); }
};

Shape circle(V2 c, float r);
Shape ellipse(V2 c, V2 radii); // approximate distance, good near the edge
Shape capsule(V2 a, V2 b, float r);
// Rectangle centred on c with the given half extents, corner radius and on-screen rotation.
Shape roundRect(V2 c, V2 half, float radius, float degrees = 0);
Shape rectLTRB(float left, float top, float right, float bottom, float radius = 0);
Shape polygon(std::vector<V2> pts);
Shape ring(V2 c, float r, float halfThickness);
// Round-capped ring segment from a0 to a1 degrees, counter-clockwise on screen.
Shape arc(V2 c, float r, float a0, float a1, float halfThickness);
Shape polyline(const std::vector<V2>& pts, float r);
// Inside is the side the normal points away from.
Shape halfPlane(V2 point, V2 normal);
Shape star(V2 c, int points, float outer, float inner, float degrees = 90);

Shape unite(const Shape& a, const Shape& b);
Shape unite(const std::vector<Shape>& shapes);
Shape intersect(const Shape& a, const Shape& b);
Shape subtract(const Shape& a, const Shape& b);
Shape inflate(const Shape& s, float r);
Shape translate(const Shape& s, V2 offset);
// A band of the given half thickness centred on the shape's edge.
Shape hollow(const Shape& s, float halfThickness);

using Paint = std::function<Col(V2)>;
Paint solid(Col c);
Paint linear(V2 p0, Col c0, V2 p1, Col c1);
Paint radial(V2 centre, float radius, Col inner, Col outer);

class Canvas {
  public:
    Canvas(int w, int h);
    int width() const { return w_; }
    int height() const { return h_; }

    // soft > 1 widens the anti-aliasing ramp to that many pixels (glows, puffs).
    void fill(const Shape& s, const Paint& paint, float soft = 1.f);
    void fill(const Shape& s, Col c, float soft = 1.f) { fill(s, solid(c), soft); }
    // Also draws the copies one canvas width/height away so the image tiles.
    void fillWrapped(const Shape& s, const Paint& paint, bool wrapX, bool wrapY, float soft = 1.f);
    void fillWrapped(const Shape& s, Col c, bool wrapX, bool wrapY, float soft = 1.f) {
        fillWrapped(s, solid(c), wrapX, wrapY, soft);
    }

    // Straight-alpha RGBA8, rows top to bottom. Fully transparent pixels take the colour of
    // their neighbours so filtered scaling does not pull dark fringes into light edges.
    std::vector<uint8_t> toRGBA8() const;

  private:
    int w_, h_;
    std::vector<Col> px_; // premultiplied
};

// Deterministic random numbers, identical on every platform.
class Rng {
  public:
    explicit Rng(uint64_t seed) : s_(seed) {}
    uint64_t next();
    float uniform() { return float(next() >> 40) / float(1 << 24); } // [0, 1)
    float range(float lo, float hi) { return lo + (hi - lo) * uniform(); }

  private:
    uint64_t s_;
};

} // namespace artgen

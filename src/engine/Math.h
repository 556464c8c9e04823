/*
 * Supplies the plain value types and helpers for 2D geometry and colour. Angles are passed in
 * degrees and turned into radians inside. Affine::trs builds a matrix from position, rotation and
 * scale, operator* chains matrices from parent to child, and point, vector and inverse carry
 * coordinates through the result and back.
 */
#pragma once
// Small 2D math: vectors, colours and the affine transforms of the object hierarchy.
#include <algorithm>
#include <cmath>

namespace eng {

constexpr float kDeg2Rad = 0.017453292f;
constexpr float kRad2Deg = 57.29578f;

struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    constexpr Vec2& operator+=(Vec2 o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    constexpr Vec2& operator-=(Vec2 o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    constexpr Vec2& operator*=(float s) {
        x *= s;
        y *= s;
        return *this;
    }
    constexpr bool operator==(const Vec2&) const = default;
    float length() const { return std::sqrt(x * x + y * y); }
    constexpr float lengthSquared() const { return x * x + y * y; }
    Vec2 normalized() const {
        float l = length();
        // Lengths up to 1e-9 give the zero vector instead of a division by almost nothing, so
        // callers may get a result that is not of unit length.
        return l > 1e-9f ? Vec2{x / l, y / l} : Vec2{};
    }
    static constexpr float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
    static constexpr float cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
    static float distance(Vec2 a, Vec2 b) { return (a - b).length(); }
};
constexpr Vec2 operator*(float s, Vec2 v) { return v * s; }

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr bool operator==(const Color&) const = default;
    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }
};

// Rotation (degrees) of a direction, in [0, 360).
inline float normalizeDegrees(float deg) {
    // fmod keeps the sign of its input: -90 stays -90, and adding 360 gives 270.
    float d = std::fmod(deg, 360.0f);
    if (d < 0) d += 360.0f;
    // A tiny negative input such as -1e-9 rounds to exactly 360 in the addition above; this brings
    // it to 0 and keeps the upper bound exclusive.
    if (d >= 360.0f) d -= 360.0f;
    return d;
}

inline Vec2 rotate(Vec2 v, float deg) {
    float r = deg * kDeg2Rad, c = std::cos(r), s = std::sin(r);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// 2x3 affine matrix: [a c tx; b d ty].
struct Affine {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    static Affine trs(Vec2 t, float rotDeg, Vec2 s) {
        float r = rotDeg * kDeg2Rad, cs = std::cos(r), sn = std::sin(r);
        // Scale acts first, then rotation, then translation. With 90 degrees and scale (2, 1), the
        // point (1, 0) lands at about (0, 2) plus t.
        return {cs * s.x, sn * s.x, -sn * s.y, cs * s.y, t.x, t.y};
    }
    Affine operator*(const Affine& o) const {
        // The right operand applies first: (A * B).point(p) equals A.point(B.point(p)) up to
        // rounding.
        return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    Vec2 point(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Vec2 vector(Vec2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
    float det() const { return a * d - b * c; }
    Affine inverse() const {
        float dt = det();
        // A matrix that cannot be inverted, such as one with a zero scale, yields the identity.
        if (std::fabs(dt) < 1e-12f) return {};
        float ia = d / dt, ib = -b / dt, ic = -c / dt, id = a / dt;
        return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
    }
};

inline float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
// t is not clamped, so values outside [0, 1] extrapolate: lerp(0, 10, 1.5) is 15.
inline float lerp(float a, float b, float t) { return a + (b - a) * t; }

} // namespace eng

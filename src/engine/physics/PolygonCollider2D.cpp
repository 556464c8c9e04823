/*
 * Splits a polygon outline into convex pieces small enough for Box2D and hands them to the
 * collider's shape sink. convexPieces cleans the outline, makes it counter-clockwise, and then
 * either keeps a convex outline (as a fan if it has too many vertices) or clips ears and merges
 * the triangles. The helpers work in double precision with a tolerance scaled to the outline's
 * size. The collider caches the split in local units, so a change of the body mapping alone does
 * not repeat it.
 */
#include "PolygonCollider2D.h"
#include "Box2D.h"

#include <algorithm>
#include <cmath>

namespace eng {

// Keeps the header's constant equal to Box2D's limit without the header having to include Box2D.
static_assert(kMaxPolygonVertices == b2_maxPolygonVertices);

QUIVER_COMPONENT(PolygonCollider2D)

namespace {

using Outline = std::vector<Vec2>;

// Twice the signed area of the triangle o, a, b: positive when the path turns left at a. For
// (0,0), (1,0), (0,1) it is 1.
double cross(Vec2 o, Vec2 a, Vec2 b) {
    return (static_cast<double>(a.x) - o.x) * (static_cast<double>(b.y) - o.y) -
           (static_cast<double>(a.y) - o.y) * (static_cast<double>(b.x) - o.x);
}

// Shoelace sum: positive for a counter-clockwise outline, negative for a clockwise one.
double signedArea(const Outline& p) {
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i)
        a += cross({0, 0}, p[i], p[(i + 1) % p.size()]);
    return a * 0.5;
}

// Drops repeated points and corners that do not turn (they only cost vertices).
void dropFlatCorners(Outline& p, double eps) {
    bool changed = true;
    while (changed && p.size() >= 3) {
        changed = false;
        for (size_t i = 0; i < p.size(); ++i) {
            const Vec2& a = p[(i + p.size() - 1) % p.size()];
            const Vec2& b = p[i];
            const Vec2& c = p[(i + 1) % p.size()];
            // The absolute value also catches a spike that runs out and straight back, and a
            // repeated point, since both span no area.
            if (std::fabs(cross(a, b, c)) <= eps) {
                p.erase(p.begin() + static_cast<long>(i));
                changed = true;
                // The erase gives the neighbours new corners and invalidates the references, so
                // the scan starts over.
                break;
            }
        }
    }
}

// Expects counter-clockwise order; a clockwise outline would count as concave. Turns within eps of
// straight are accepted.
bool isConvex(const Outline& p, double eps) {
    for (size_t i = 0; i < p.size(); ++i)
        if (cross(p[i], p[(i + 1) % p.size()], p[(i + 2) % p.size()]) < -eps) return false;
    return true;
}

// Points on the border count as inside, so a corner whose triangle is touched by another vertex is
// not taken as an ear.
bool inTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c, double eps) {
    return cross(a, b, p) >= -eps && cross(b, c, p) >= -eps && cross(c, a, p) >= -eps;
}

// Ear clipping of a counter-clockwise simple polygon into index triangles.
std::vector<std::vector<int>> triangulate(const Outline& pts, double eps) {
    std::vector<int> idx(pts.size());
    for (size_t i = 0; i < idx.size(); ++i)
        idx[i] = static_cast<int>(i);
    std::vector<std::vector<int>> tris;
    // Every pass removes one vertex, so n vertices give n - 2 triangles.
    while (idx.size() > 3) {
        size_t m = idx.size();
        size_t chosen = m;
        for (size_t i = 0; i < m && chosen == m; ++i) {
            int ip = idx[(i + m - 1) % m], ic = idx[i], in = idx[(i + 1) % m];
            if (cross(pts[ip], pts[ic], pts[in]) <= eps) continue; // reflex or flat corner
            bool ear = true;
            for (int j : idx) {
                if (j == ip || j == ic || j == in) continue;
                if (inTriangle(pts[j], pts[ip], pts[ic], pts[in], eps)) {
                    ear = false;
                    break;
                }
            }
            if (ear) chosen = i;
        }
        if (chosen == m) {
            // Not simple (or numerically stuck): cut the most convex corner so the loop ends.
            double best = -1e300;
            for (size_t i = 0; i < m; ++i) {
                double c = cross(pts[idx[(i + m - 1) % m]], pts[idx[i]], pts[idx[(i + 1) % m]]);
                if (c > best) best = c, chosen = i;
            }
        }
        // Previous, current, next keeps the outline's order, which joined() needs in order to find
        // shared edges running in opposite directions.
        tris.push_back({idx[(chosen + m - 1) % m], idx[chosen], idx[(chosen + 1) % m]});
        idx.erase(idx.begin() + static_cast<long>(chosen));
    }
    if (idx.size() == 3) tris.push_back(idx);
    return tris;
}

// Joins two pieces along a shared edge (u, v) in one and (v, u) in the other; empty when they share none.
std::vector<int> joined(const std::vector<int>& a, const std::vector<int>& b) {
    // For a = {0,1,2} and b = {0,2,3} the shared edge is u = 2, v = 0; the result is 0, 1, 2 from
    // a and then 3 from b.
    for (size_t i = 0; i < a.size(); ++i) {
        int u = a[i], v = a[(i + 1) % a.size()];
        for (size_t j = 0; j < b.size(); ++j) {
            if (b[j] != v || b[(j + 1) % b.size()] != u) continue;
            std::vector<int> out;
            for (size_t k = 0; k < a.size(); ++k)
                out.push_back(a[(i + 1 + k) % a.size()]); // v ... u
            for (size_t k = 2; k < b.size(); ++k)
                out.push_back(b[(j + k) % b.size()]); // after u, before v
            return out;
        }
    }
    return {};
}

} // namespace

std::vector<std::vector<Vec2>> convexPieces(std::vector<Vec2> outline, int maxVertices) {
    maxVertices = std::max(maxVertices, 3);
    if (outline.size() < 3) return {};
    float minX = outline[0].x, maxX = minX, minY = outline[0].y, maxY = minY;
    for (Vec2 p : outline) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    double span2 =
        static_cast<double>(maxX - minX) * (maxX - minX) + static_cast<double>(maxY - minY) * (maxY - minY);
    // Rejects an outline whose points all coincide; the negated test also rejects a NaN span.
    if (!(span2 > 0)) return {};
    const double eps = 1e-9 * span2; // areas are lengths squared
    Outline p;
    // Drops a point closer to the last kept one than a millionth of the bounding box diagonal; the
    // limit is squared because the lengths are.
    for (Vec2 v : outline)
        if (p.empty() || (v - p.back()).lengthSquared() > 1e-12 * span2) p.push_back(v);
    // An outline that repeats its first point at the end is closed already, so the repeats go.
    while (p.size() > 1 && (p.front() - p.back()).lengthSquared() <= 1e-12 * span2)
        p.pop_back();
    dropFlatCorners(p, eps);
    if (p.size() < 3) return {};
    // The convexity test, the ear clipping and the final area test below all rely on
    // counter-clockwise order.
    if (signedArea(p) < 0) std::reverse(p.begin(), p.end());

    std::vector<Outline> out;
    const size_t maxV = static_cast<size_t>(maxVertices);
    if (isConvex(p, eps)) {
        if (p.size() <= maxV) return {p};
        // A fan from the first vertex: every piece keeps it and a run of the outline.
        for (size_t i = 1; i + 1 < p.size();) {
            // Ten vertices with a limit of 8 give p0 with p1..p7, then p0 with p7..p9. Starting
            // the next run at `end` makes neighbouring pieces share an edge.
            size_t end = std::min(i + maxV - 2, p.size() - 1);
            Outline piece{p[0]};
            piece.insert(piece.end(), p.begin() + static_cast<long>(i),
                         p.begin() + static_cast<long>(end) + 1);
            out.push_back(std::move(piece));
            i = end;
        }
        return out;
    }

    std::vector<std::vector<int>> pieces = triangulate(p, eps);
    auto toPoints = [&](const std::vector<int>& ix) {
        Outline o;
        for (int i : ix)
            o.push_back(p[static_cast<size_t>(i)]);
        return o;
    };
    // Merge neighbours while the union stays convex and small enough (Hertel-Mehlhorn).
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t a = 0; a < pieces.size() && !merged; ++a)
            for (size_t b = a + 1; b < pieces.size() && !merged; ++b) {
                std::vector<int> j = joined(pieces[a], pieces[b]);
                if (j.empty()) continue;
                // The size and convexity tests use a cleaned copy, so a vertex that became flat
                // through the merge does not count against the limit.
                Outline pts = toPoints(j);
                dropFlatCorners(pts, eps);
                if (pts.size() > maxV || !isConvex(pts, eps)) continue;
                // The full index list is kept, flat corners included, because later joins match
                // edges by their index pairs. The erase shifts the list, so the search starts
                // again.
                pieces[a] = std::move(j);
                pieces.erase(pieces.begin() + static_cast<long>(b));
                merged = true;
            }
    }
    for (auto& ix : pieces) {
        Outline pts = toPoints(ix);
        dropFlatCorners(pts, eps);
        // Slivers without real area are left out, as Box2D polygons need at least three distinct
        // corners.
        if (pts.size() >= 3 && signedArea(pts) > eps) out.push_back(std::move(pts));
    }
    return out;
}

void PolygonCollider2D::shapeKey(ShapeKey& key) const {
    key.add(static_cast<float>(points.size()));
    for (Vec2 p : points) {
        key.add(p.x);
        key.add(p.y);
    }
}

void PolygonCollider2D::buildShapes(const Affine& toBody, ShapeSink& sink) const {
    // `points` is public and can change without setPoints, so the cache is checked by value. An
    // empty outline matches the empty cache and yields no shapes.
    if (points != splitOf_) {
        splitOf_ = points;
        pieces_ = convexPieces(points);
    }
    // A mirroring map turns the winding; the sink puts it right again.
    std::vector<Vec2> mapped;
    for (auto& piece : pieces_) {
        mapped.clear();
        for (Vec2 v : piece)
            mapped.push_back(toBody.point(v + offset));
        sink.polygon(mapped);
    }
}

} // namespace eng

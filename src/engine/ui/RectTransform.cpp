/*
 * Turns the anchors, pivots and size deltas of a widget tree into placements on the canvas, and
 * those into screen pixels. A query for a rect walks up to the outermost canvas and composes the
 * placements back down to the widget; nothing is cached here, so the answer follows the current
 * transforms and screen size. UiDrawContext answers similar questions from the matrix it already
 * holds.
 */
#include "RectTransform.h"

#include "../Data.h"
#include "../Engine.h"
#include "../Log.h"
#include "../io/Input.h"
#include "Canvas.h"
#include "UiEvents.h"

#include <cmath>
#include <vector>

namespace eng {

QUIVER_COMPONENT(RectTransform)

namespace ui {

Canvas* rootCanvas(const GameObject& o) {
    Canvas* found = nullptr;
    // The walk goes on past the first canvas found, so a nested canvas yields to the outer one.
    for (const GameObject* g = &o; g; g = g->parent())
        if (Canvas* c = g->getComponent<Canvas>()) found = c;
    return found;
}

UiPlacement canvasPlacement() {
    UiPlacement p;
    p.min = {0, 0};
    p.max = Canvas::size();
    return p;
}

UiPlacement childPlacement(const UiPlacement& parent, const GameObject& child) {
    const RectTransform* rt = child.getComponent<RectTransform>();
    // Without a RectTransform an object fills its parent.
    Vec2 aMin = rt ? rt->anchorMin : Vec2{0, 0}, aMax = rt ? rt->anchorMax : Vec2{1, 1};
    Vec2 pivot = rt ? rt->pivot : Vec2{0.5f, 0.5f}, delta = rt ? rt->sizeDelta : Vec2{0, 0};
    Vec2 ps = parent.size();
    // A parent 200 wide with anchors 0 and 1 and a delta of -20 gives a width of 180; with equal
    // anchors the delta alone is the size.
    Vec2 size{ps.x * (aMax.x - aMin.x) + delta.x, ps.y * (aMax.y - aMin.y) + delta.y};
    Vec2 ref{parent.min.x + ps.x * (aMin.x + (aMax.x - aMin.x) * pivot.x),
             parent.min.y + ps.y * (aMin.y + (aMax.y - aMin.y) * pivot.y)};
    const Transform& t = child.transform();
    UiPlacement p;
    // The local rect is laid out around the pivot, so rotation and scale turn about that point.
    // Scale stays in the matrix and does not show in min and max.
    p.toCanvas = parent.toCanvas * Affine::trs(ref + t.localPosition(), t.localRotation(), t.localScale());
    p.min = {-pivot.x * size.x, -pivot.y * size.y};
    p.max = {(1 - pivot.x) * size.x, (1 - pivot.y) * size.y};
    return p;
}

std::optional<UiPlacement> placementOf(const GameObject& o) {
    Canvas* root = rootCanvas(o);
    if (!root) return std::nullopt;
    std::vector<const GameObject*> chain;
    // The root canvas stays out of the chain, so its own Transform plays no part; asked for the
    // canvas object itself, the function returns the whole canvas rect.
    for (const GameObject* g = &o; g != &root->gameObject(); g = g->parent())
        chain.push_back(g);
    UiPlacement p = canvasPlacement();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        p = childPlacement(p, **it);
    return p;
}

Affine canvasToScreen() {
    float s = Canvas::scaleFactor();
    // With a scale of 2 and a screen 1080 high, canvas point (10, 20) lands on (20, 1040).
    return {s, 0, 0, -s, 0, static_cast<float>(Screen::height())};
}

Affine screenToCanvas() { return canvasToScreen().inverse(); }

SDL_FRect screenBounds(const UiPlacement& p, Vec2 min, Vec2 max) {
    Affine m = canvasToScreen() * p.toCanvas;
    Vec2 c[4] = {m.point(min), m.point({max.x, min.y}), m.point(max), m.point({min.x, max.y})};
    Vec2 lo = c[0], hi = c[0];
    for (auto& v : c) {
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y)};
    }
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

bool placementContains(const UiPlacement& p, Vec2 screenPoint) {
    Affine m = canvasToScreen() * p.toCanvas;
    // A widget scaled to zero has no inverse map, so it contains no point.
    if (std::fabs(m.det()) < 1e-12f) return false;
    Vec2 l = m.inverse().point(screenPoint);
    return l.x >= p.min.x && l.x <= p.max.x && l.y >= p.min.y && l.y <= p.max.y;
}

std::optional<Vec2> locateWidget(std::string_view path) {
    Engine* e = Engine::current();
    GameObject* o = e ? e->find(path) : nullptr;
    if (!o) return std::nullopt;
    auto p = placementOf(*o);
    if (!p) return std::nullopt;
    // An inactive widget only causes a warning; its centre is still returned.
    if (!o->activeInHierarchy())
        log::warn("scripted click: widget \"" + std::string(path) + "\" is not active");
    return (canvasToScreen() * p->toCanvas).point(p->center());
}

} // namespace ui

Vec2 RectTransform::anchoredPosition() const { return transform().localPosition(); }
void RectTransform::setAnchoredPosition(Vec2 p) { transform().setLocalPosition(p); }

Vec2 RectTransform::rectSize() const {
    auto p = ui::placementOf(gameObject());
    if (p) return p->size();
    return sizeDelta; // outside a canvas only the size delta is known
}

SDL_FRect RectTransform::screenRect() const {
    auto p = ui::placementOf(gameObject());
    if (!p) return {0, 0, 0, 0};
    return ui::screenBounds(*p, p->min, p->max);
}

Vec2 RectTransform::screenCenter() const {
    auto p = ui::placementOf(gameObject());
    if (!p) return {};
    return (ui::canvasToScreen() * p->toCanvas).point(p->center());
}

bool RectTransform::contains(Vec2 screenPoint) const {
    auto p = ui::placementOf(gameObject());
    return p && ui::placementContains(*p, screenPoint);
}

Canvas* RectTransform::canvas() const { return ui::rootCanvas(gameObject()); }

// ---------------------------------------------------------------- drawing context

SDL_FRect UiDrawContext::screenRect() const { return screenRect(placement.min, placement.max); }

SDL_FRect UiDrawContext::screenRect(Vec2 min, Vec2 max) const {
    Vec2 c[4] = {toScreen.point(min), toScreen.point({max.x, min.y}), toScreen.point(max),
                 toScreen.point({min.x, max.y})};
    Vec2 lo = c[0], hi = c[0];
    for (auto& v : c) {
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y)};
    }
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

Vec2 UiDrawContext::axisScale() const {
    // Lengths of the mapped x and y axes: rotation drops out, and so does the sign, which
    // mirrored() supplies.
    return {std::sqrt(toScreen.a * toScreen.a + toScreen.b * toScreen.b),
            std::sqrt(toScreen.c * toScreen.c + toScreen.d * toScreen.d)};
}

// Screen space has y down, so an unmirrored widget has a negative determinant.
bool UiDrawContext::mirrored() const { return toScreen.det() > 0; }

double UiDrawContext::angle() const {
    // Negating the x axis of a mirrored widget keeps the flip out of the angle: a widget flipped
    // left to right reads 0, not 180 degrees. With y down, positive angles turn clockwise on
    // screen.
    float ax = mirrored() ? -toScreen.a : toScreen.a, ay = mirrored() ? -toScreen.b : toScreen.b;
    double deg = std::atan2(ay, ax) * 180.0 / M_PI;
    if (std::fabs(deg) < 1e-4) deg = 0;
    return deg;
}

} // namespace eng

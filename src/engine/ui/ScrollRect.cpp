/*
 * Moves a content rect behind a viewport, by drag, by normalized position or by its own velocity.
 * Positions are compared in canvas pixels: contentPosition and setContentPosition convert from and
 * to the content's local position, and offsetFor tells how far a planned move would leave a gap at
 * an edge. A drag places the content relative to where both it and the pointer started, while
 * lateUpdate measures the velocity; once the drag ends, lateUpdate uses that velocity to coast or
 * spring back.
 */
#include "ScrollRect.h"
#include "engine/DataLoader.h"

#include "../Engine.h"
#include "Button.h"

#include <cmath>

namespace eng {

QUIVER_COMPONENT(ScrollRect)

void FieldIO<MovementType>::read(const nlohmann::json& j, MovementType& out, LoadContext& ctx) {
    // The index is cast to the enum, so the names must stay in the order of MovementType.
    static const char* names[] = {"Unrestricted", "Elastic", "Clamped"};
    if (j.is_number_integer() && j.get<int>() >= 0 && j.get<int>() <= 2) {
        out = static_cast<MovementType>(j.get<int>());
        return;
    }
    if (j.is_string())
        for (int i = 0; i < 3; ++i)
            if (j.get<std::string>() == names[i]) {
                out = static_cast<MovementType>(i);
                return;
            }
    // The field keeps its previous value when the data is neither a known name nor 0 to 2.
    ctx.fail("expected \"Elastic\", \"Clamped\" or \"Unrestricted\", got " + jsonfile::quote(j));
}

namespace {
float& at(Vec2& v, int axis) { return axis == 0 ? v.x : v.y; }
float at(const Vec2& v, int axis) { return axis == 0 ? v.x : v.y; }

// Pull of a drag past the edge: grows ever slower, never beyond the view size.
float rubberDelta(float overStretch, float viewSize) {
    if (viewSize <= 0) return 0;
    // In a view of 200, an overstretch of 100 gives (1 - 1 / 1.275) * 200, about 43 pixels.
    return (1 - 1 / (std::fabs(overStretch) * 0.55f / viewSize + 1)) * viewSize *
           (overStretch < 0 ? -1.0f : 1.0f);
}

// Critically damped spring towards target, reaching it in about smoothTime seconds.
float smoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2 / smoothTime;
    float x = omega * dt;
    // Approximates exp(-x) with a polynomial, which keeps the spring stable even on long frames.
    float e = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * e;
    float out = target + (change + temp) * e;
    // A step that reaches or passes the target ends exactly on it with zero velocity, so the
    // content does not swing to the other side.
    if ((target - current > 0) == (out > target)) {
        out = target;
        velocity = dt > 0 ? (out - target) / dt : 0;
    }
    return out;
}

// Bounds on the canvas of a widget's rect.
bool canvasBounds(const RectTransform* rt, Vec2& min, Vec2& max) {
    if (!rt) return false;
    auto p = ui::placementOf(rt->gameObject());
    if (!p) return false;
    Vec2 c[4] = {p->toCanvas.point(p->min), p->toCanvas.point({p->max.x, p->min.y}),
                 p->toCanvas.point(p->max), p->toCanvas.point({p->min.x, p->max.y})};
    min = max = c[0];
    for (auto& v : c) {
        min = {std::min(min.x, v.x), std::min(min.y, v.y)};
        max = {std::max(max.x, v.x), std::max(max.y, v.y)};
    }
    return true;
}
} // namespace

bool ScrollRect::bounds(Bounds& view, Bounds& c) const {
    const RectTransform* vp = viewport ? viewport.get() : gameObject().getComponent<RectTransform>();
    if (!canvasBounds(vp, view.min, view.max) || !canvasBounds(content.get(), c.min, c.max)) return false;
    // Content smaller than the view counts as view-sized, grown away from its pivot.
    Vec2 pivot = content->pivot;
    for (int a = 0; a < 2; ++a) {
        float excess = at(view.size(), a) - at(c.size(), a);
        if (excess > 0) {
            // A view 300 high with content 100 high and a pivot y of 1 has an excess of 200, all
            // added below: the content then rests against the top edge.
            float p = at(pivot, a);
            at(c.min, a) -= excess * p;
            at(c.max, a) += excess * (1 - p);
        }
    }
    return true;
}

Vec2 ScrollRect::offsetFor(Vec2 delta) const {
    Vec2 offset{};
    if (movementType == MovementType::Unrestricted) return offset;
    Bounds v, c;
    if (!bounds(v, c)) return offset;
    c.min += delta;
    c.max += delta;
    for (int a = 0; a < 2; ++a) {
        if (!(a == 0 ? horizontal : vertical)) continue;
        // After bounds() the content is at least as large as the view, so only one side can show a
        // gap. A view from 0 to 300 and content from 20 to 620 give an offset of -20.
        if (at(c.min, a) > at(v.min, a))
            at(offset, a) = at(v.min, a) - at(c.min, a);
        else if (at(c.max, a) < at(v.max, a))
            at(offset, a) = at(v.max, a) - at(c.max, a);
    }
    return offset;
}

float ScrollRect::normalized(int axis) const {
    Bounds v, c;
    if (!bounds(v, c)) return 0;
    // Returning the stored value avoids rounding and keeps it readable when nothing is hidden.
    // Both axes of both rects are compared, so a move along the other axis also ends the match.
    if (lastSet_[axis].valid && lastSet_[axis].view.min == v.min && lastSet_[axis].view.max == v.max &&
        lastSet_[axis].content.min == c.min && lastSet_[axis].content.max == c.max)
        return lastSet_[axis].value; // exactly what was set while nothing has moved since
    float hidden = at(c.size(), axis) - at(v.size(), axis);
    if (hidden <= 0) return at(v.min, axis) > at(c.min, axis) + 0.001f ? 1.0f : 0.0f;
    // A view from 0 to 300 over content from -100 to 500 hides 300, which gives 100 / 300, about
    // 0.33.
    return (at(v.min, axis) - at(c.min, axis)) / hidden;
}

void ScrollRect::setNormalized(int axis, float value) {
    Bounds v, c;
    if (!bounds(v, c)) return;
    float hidden = at(c.size(), axis) - at(v.size(), axis);
    // Puts the content's lower edge value * hidden below the view's: with 300 hidden, 1 places it
    // 300 below, so the upper edges meet. The value is not limited to 0..1.
    float delta = at(v.min, axis) - value * hidden - at(c.min, axis);
    Vec2 pos = contentPosition();
    at(pos, axis) += delta;
    setContentPosition(pos);
    at(velocity_, axis) = 0;
    LastSet& ls = lastSet_[axis];
    // The rects are read again after the move, since normalized() compares against where the
    // content really ended up.
    if (bounds(ls.view, ls.content)) {
        ls.value = value;
        ls.valid = true;
    }
}

float ScrollRect::horizontalNormalizedPosition() const { return normalized(0); }
void ScrollRect::setHorizontalNormalizedPosition(float v) { setNormalized(0, v); }
float ScrollRect::verticalNormalizedPosition() const { return normalized(1); }
void ScrollRect::setVerticalNormalizedPosition(float v) { setNormalized(1, v); }

Vec2 ScrollRect::contentPosition() const {
    if (!content) return {};
    auto p = ui::placementOf(content->gameObject());
    // The local origin is the pivot, so this is the pivot's place on the canvas.
    return p ? p->toCanvas.point({0, 0}) : Vec2{};
}

void ScrollRect::setContentPosition(Vec2 canvasPos) {
    if (!content) return;
    GameObject& o = content->gameObject();
    auto p = ui::placementOf(o);
    if (!p) return;
    Affine parent = ui::canvasPlacement().toCanvas;
    if (o.parent())
        if (auto pp = ui::placementOf(*o.parent())) parent = pp->toCanvas;
    // The local position is measured in the parent's space: under a parent scaled by 0.5, a move
    // of 10 canvas pixels becomes 20 local ones.
    Vec2 d = parent.inverse().vector(canvasPos - p->toCanvas.point({0, 0}));
    if (d.x == 0 && d.y == 0) return;
    o.transform().setLocalPosition(o.transform().localPosition() + d);
}

Vec2 ScrollRect::pointerCanvas(Vec2 screen) const { return ui::screenToCanvas().point(screen); }

void ScrollRect::fire(const std::vector<MethodBinding>& b, const char* what,
                      const std::vector<std::pair<int, std::function<void()>>>& listeners) {
    Ref<Component> self(this);
    // Handlers may change the lists or destroy this component, so both lists are called from
    // copies. The check after the bindings comes before listeners is read, because that reference
    // points into this object.
    std::vector<MethodBinding> bindings = b;
    invokeBindings(bindings, what, *this);
    if (!self) return;
    auto copy = listeners;
    for (auto& [id, fn] : copy)
        if (fn) fn();
}

void ScrollRect::beginDrag(const PointerEventData& ev) {
    if (!content) return;
    dragging_ = true;
    // Measured from the press, so the content stays under the finger from the first pixel.
    pointerStart_ = pointerCanvas(ev.pressPosition);
    contentStart_ = contentPosition();
    fire(onBeginDrag, "onBeginDrag", beginListeners_);
}

void ScrollRect::drag(const PointerEventData& ev) {
    if (!dragging_ || !content) return;
    Vec2 cur = contentPosition();
    // Computed from the start of the drag rather than added up per event, so edge corrections do
    // not build up and the content meets the finger again on the way back.
    Vec2 pos = contentStart_ + (pointerCanvas(ev.position) - pointerStart_);
    if (!horizontal) pos.x = cur.x;
    if (!vertical) pos.y = cur.y;
    Vec2 offset = offsetFor(pos - cur);
    pos += offset;
    if (movementType == MovementType::Elastic) {
        Bounds v, c;
        // The offset has just pulled the content fully inside; this gives part of it back. Dragged
        // 100 past the edge of a 200 view, it ends about 43 past.
        if (bounds(v, c))
            for (int a = 0; a < 2; ++a)
                if (at(offset, a) != 0) at(pos, a) -= rubberDelta(at(offset, a), at(v.size(), a));
    }
    setContentPosition(pos);
    fire(onDrag, "onDrag", dragListeners_);
}

void ScrollRect::endDrag(const PointerEventData&) {
    if (!dragging_) return;
    dragging_ = false;
    fire(onEndDrag, "onEndDrag", endListeners_);
}

void ScrollRect::onDisable() {
    // Ends a drag without firing onEndDrag. Forgetting the previous position keeps a later drag
    // from measuring speed across the disabled time.
    dragging_ = false;
    velocity_ = {};
    hasPrev_ = false;
}

// Springs back and coasts on real time: scroll views keep working in a paused game.
void ScrollRect::lateUpdate() {
    if (!content) return;
    float dt = Engine::get().time.unscaledDeltaTime;
    if (dt <= 0) return;
    Vec2 offset = offsetFor({0, 0});
    if (!dragging_ && (offset.x != 0 || offset.y != 0 || velocity_.x != 0 || velocity_.y != 0)) {
        Vec2 start = contentPosition();
        Vec2 pos = start;
        for (int a = 0; a < 2; ++a) {
            if (!(a == 0 ? horizontal : vertical)) {
                at(velocity_, a) = 0;
                continue;
            }
            // The spring takes over from coasting as soon as the content is past an edge, and
            // works with inertia off too. It starts from the current velocity, so a fling runs on
            // smoothly into it.
            if (movementType == MovementType::Elastic && at(offset, a) != 0) {
                float speed = at(velocity_, a);
                at(pos, a) = smoothDamp(at(pos, a), at(pos, a) + at(offset, a), speed, elasticity, dt);
                if (std::fabs(speed) < 1) speed = 0;
                at(velocity_, a) = speed;
            } else if (inertia) {
                // The power of dt makes the slowdown independent of the frame rate: at 0.135, a
                // speed of 1000 falls to 135 after one second.
                at(velocity_, a) *= std::pow(decelerationRate, dt);
                if (std::fabs(at(velocity_, a)) < 1) at(velocity_, a) = 0;
                at(pos, a) += at(velocity_, a) * dt;
            } else {
                at(velocity_, a) = 0;
            }
        }
        // Checked after the move, so coasting stops at the edge within the same frame.
        if (movementType == MovementType::Clamped) pos += offsetFor(pos - start);
        setContentPosition(pos);
    }
    Vec2 now = contentPosition();
    if (dragging_ && inertia && hasPrev_) {
        Vec2 v = (now - prevPosition_) / dt;
        // Blends in a share of the newest speed, 0.2 at a dt of 0.02, so one uneven frame does not
        // decide the fling.
        float k = std::min(1.0f, dt * 10);
        velocity_ = velocity_ + (v - velocity_) * k;
    }
    prevPosition_ = now;
    hasPrev_ = true;
}

int ScrollRect::addBeginDragListener(std::function<void()> fn) {
    // The three lists share one counter, so an id is unique across them.
    beginListeners_.emplace_back(nextListener_, std::move(fn));
    return nextListener_++;
}
int ScrollRect::addDragListener(std::function<void()> fn) {
    dragListeners_.emplace_back(nextListener_, std::move(fn));
    return nextListener_++;
}
int ScrollRect::addEndDragListener(std::function<void()> fn) {
    endListeners_.emplace_back(nextListener_, std::move(fn));
    return nextListener_++;
}
void ScrollRect::removeAllListeners() {
    beginListeners_.clear();
    dragListeners_.clear();
    endListeners_.clear();
}

} // namespace eng

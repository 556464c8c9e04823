/*
 * Makes a scroll view settle on evenly spaced pages. build() spreads them over the normalized
 * range 0 to 1, the end of a drag or GoToPage() picks a target and raises LerpH or LerpV, and
 * update() moves the view until glide() reports arrival. The chosen page is posted on the event
 * bus at once, before the glide has finished. With fewer than two pages nothing snaps.
 */
#include "ScrollRectSnap.h"

#include "EventDispatcherExtension.h"
#include "engine/Time.h"

#include <algorithm>
#include <cmath>
#include <limits>

QUIVER_COMPONENT(ScrollRectSnap)

namespace {
// Equal within a relative 0.000001 (or both practically zero).
bool approximately(float a, float b) {
    // The absolute floor is needed for a target of 0, where the relative bound shrinks along with
    // the distance and could never be met.
    return std::fabs(b - a) <
           std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), std::numeric_limits<float>::epsilon() * 8);
}
} // namespace

void ScrollRectSnap::start() {
    scroll = getComponent<eng::ScrollRect>();
    build();
}

void ScrollRectSnap::build() {
    points.clear();
    stepSize = 0;
    // One page has no step between pages (1 / 0): such a view simply does not snap.
    if (screens < 2) return;
    // Four screens give a step of 1/3 and points at 0, 0.333, 0.667 and 1.
    stepSize = 1.0f / static_cast<float>(screens - 1);
    points.resize(static_cast<size_t>(screens));
    for (int i = 0; i < screens; ++i)
        points[static_cast<size_t>(i)] = static_cast<float>(i) * stepSize;
}

void ScrollRectSnap::SetScreen(int id) {
    if (id == 0) return;
    screens = id;
    build();
}

void ScrollRectSnap::OnDrag() {
    // A new drag cancels a running glide, which would otherwise pull the view against the pointer.
    LerpH = false;
    LerpV = false;
}

void ScrollRectSnap::DragEnd() {
    eng::ScrollRect* s = scroll.get();
    if (!s || points.size() < 2) return;
    if (s->horizontal && snapInH) {
        targetH = points[static_cast<size_t>(FindNearest(s->horizontalNormalizedPosition(), points))];
        LerpH = true;
    }
    if (s->vertical && snapInV) {
        targetV = points[static_cast<size_t>(FindNearest(s->verticalNormalizedPosition(), points))];
        LerpV = true;
    }
    // The glide replaces the view's own coasting.
    if (LerpH || LerpV) s->stopMovement();
}

// Besides searching, this posts the result, so a view that snaps on both axes posts once for each.
int ScrollRectSnap::FindNearest(float f, const std::vector<float>& array) {
    float best = std::numeric_limits<float>::infinity();
    int index = 0;
    for (size_t i = 0; i < array.size(); ++i) {
        float d = std::fabs(array[i] - f);
        // The strict comparison keeps the lower page on a tie: with points 0, 0.5 and 1, a
        // position of 0.25 gives page 0.
        if (d < best) {
            best = d;
            index = static_cast<int>(i);
        }
    }
    EventDispatcherExtension::PostEvent(this, EventID::DragScrollViewCompleted, index);
    return index;
}

void ScrollRectSnap::GoToPage(int page) {
    eng::ScrollRect* s = scroll.get();
    if (!s || points.size() < 2) return;
    page = std::clamp(page, 0, static_cast<int>(points.size()) - 1);
    float at = points[static_cast<size_t>(page)];
    if (s->horizontal && snapInH) {
        targetH = at;
        LerpH = true;
    }
    if (s->vertical && snapInV) {
        targetV = at;
        LerpV = true;
    }
    s->stopMovement();
    EventDispatcherExtension::PostEvent(this, EventID::DragScrollViewCompleted, page);
}

int ScrollRectSnap::currentPage() const {
    eng::ScrollRect* s = scroll.get();
    if (!s || points.size() < 2) return 0;
    bool h = s->horizontal && snapInH;
    // During a glide the target counts, not the view's position, so a second turn made meanwhile
    // goes on from the page already chosen.
    float at = h ? (LerpH ? targetH : s->horizontalNormalizedPosition())
                 : (LerpV ? targetV : s->verticalNormalizedPosition());
    // With a step of 0.5, a position of 0.6 gives 1.2 and rounds to page 1. The clamp covers
    // positions dragged past either end.
    return std::clamp(static_cast<int>(std::lround(at / stepSize)), 0, static_cast<int>(points.size()) - 1);
}

// One axis of the glide; false once it has arrived. A glide that no longer moves the view (rounding
// in the view's pixel positions) lands on the target instead of running for ever.
bool ScrollRectSnap::glide(int axis, float target, float t) {
    eng::ScrollRect* s = scroll.get();
    auto get = [&] { return axis == 0 ? s->horizontalNormalizedPosition() : s->verticalNormalizedPosition(); };
    auto set = [&](float v) {
        axis == 0 ? s->setHorizontalNormalizedPosition(v) : s->setVerticalNormalizedPosition(v);
    };
    float before = get();
    set(eng::lerp(before, target, t));
    float after = get();
    if (approximately(after, target)) return false;
    // A frame with no elapsed time has t = 0 and moves nothing; without the first test it would
    // count as stuck and jump to the target.
    if (t > 0 && std::fabs(after - before) < 1e-5f) {
        set(target);
        return false;
    }
    return true;
}

void ScrollRectSnap::update() {
    eng::ScrollRect* s = scroll.get();
    if (!s || (!LerpH && !LerpV)) return;
    // With an elasticity of 0.1 and a frame of 1/60 s, t is 0.15, so each frame covers 15% of the
    // remaining distance. The clamp keeps a long frame from overshooting.
    float t = eng::clamp01(s->elasticity * 90.0f * eng::Time::deltaTime());
    if (LerpH) LerpH = glide(0, targetH, t);
    if (LerpV) LerpV = glide(1, targetV, t);
    s->stopMovement();
}

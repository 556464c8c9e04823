/*
 * Runs tweens as shared TweenState records: the starting functions fill one in through make(),
 * TweenSystem holds it in a list, and the returned handle points at the same record. Each frame
 * step() uses up the delay, fixes the start value, advances the elapsed time and lets apply()
 * write the eased result to the object or callback. Cancelling only sets a flag; the record leaves
 * the list at the end of the next step. A handle can therefore still be asked about its tween
 * after the system has dropped it.
 */
#include "Tween.h"

#include "../Engine.h"
#include "../GameObject.h"

#include <tweeny/tweeny.h>

#include <algorithm>
#include <vector>

namespace eng {

namespace detail {

struct TweenState {
    enum class Kind { Move, Scale, Value } kind = Kind::Value;
    Ref<GameObject> target;
    // Tells a tween that never had an object from one whose object has been destroyed, since
    // target is empty in both cases. hasOwner does the same for owner.
    bool hasTarget = false;
    Ref<GameObject> owner;
    bool hasOwner = false;
    float duration = 0, delay = 0, elapsed = 0;
    bool unscaled = false, started = false, finished = false, cancelled = false;
    bool fromFixed = false; // the start is known at creation (move-from), not read when it starts
    Vec2 from{}, to{};
    float valueFrom = 0, valueTo = 0;
    std::function<void(float)> fn;
    tweeny::tween<float> curve;
    std::function<void()> complete;

    bool alive() const { return !finished && !cancelled; }
};

} // namespace detail

using detail::TweenState;

namespace {

// Curves run 0..1 over this many tweeny time units (its durations are 16-bit).
constexpr uint16_t kCurveUnits = 60000;

// The curve is only read through seek() with a fraction from 0 to 1, so its length in units has no
// effect on how long a tween lasts.
tweeny::tween<float> makeCurve(Ease e) {
    auto t = tweeny::from(0.0f).to(1.0f).during(kCurveUnits);
    using E = tweeny::easing;
    // Aliases such as InQuad have the same values as the names below, so they are covered already
    // and a case of their own would be a duplicate label.
    switch (e) {
    case Ease::Linear:
        t.via(E::linear);
        break;
    case Ease::QuadIn:
        t.via(E::quadraticIn);
        break;
    case Ease::QuadOut:
        t.via(E::quadraticOut);
        break;
    case Ease::QuadInOut:
        t.via(E::quadraticInOut);
        break;
    case Ease::CubicIn:
        t.via(E::cubicIn);
        break;
    case Ease::CubicOut:
        t.via(E::cubicOut);
        break;
    case Ease::CubicInOut:
        t.via(E::cubicInOut);
        break;
    case Ease::QuartIn:
        t.via(E::quarticIn);
        break;
    case Ease::QuartOut:
        t.via(E::quarticOut);
        break;
    case Ease::QuartInOut:
        t.via(E::quarticInOut);
        break;
    case Ease::QuintIn:
        t.via(E::quinticIn);
        break;
    case Ease::QuintOut:
        t.via(E::quinticOut);
        break;
    case Ease::QuintInOut:
        t.via(E::quinticInOut);
        break;
    case Ease::SineIn:
        t.via(E::sinusoidalIn);
        break;
    case Ease::SineOut:
        t.via(E::sinusoidalOut);
        break;
    case Ease::SineInOut:
        t.via(E::sinusoidalInOut);
        break;
    case Ease::ExpoIn:
        t.via(E::exponentialIn);
        break;
    case Ease::ExpoOut:
        t.via(E::exponentialOut);
        break;
    case Ease::ExpoInOut:
        t.via(E::exponentialInOut);
        break;
    case Ease::CircIn:
        t.via(E::circularIn);
        break;
    case Ease::CircOut:
        t.via(E::circularOut);
        break;
    case Ease::CircInOut:
        t.via(E::circularInOut);
        break;
    case Ease::ElasticIn:
        t.via(E::elasticIn);
        break;
    case Ease::ElasticOut:
        t.via(E::elasticOut);
        break;
    case Ease::ElasticInOut:
        t.via(E::elasticInOut);
        break;
    case Ease::BackIn:
        t.via(E::backIn);
        break;
    case Ease::BackOut:
        t.via(E::backOut);
        break;
    case Ease::BackInOut:
        t.via(E::backInOut);
        break;
    case Ease::BounceIn:
        t.via(E::bounceIn);
        break;
    case Ease::BounceOut:
        t.via(E::bounceOut);
        break;
    case Ease::BounceInOut:
        t.via(E::bounceInOut);
        break;
    }
    return t;
}

// Blends from start to end by the eased factor k, which back and elastic curves can push outside
// 0..1: from 10 to 20 with k = 1.1 gives 21. With end set the exact end value is written, so
// neither rounding nor the curve's last sample leaves the result slightly off.
void apply(TweenState& s, float k, bool end) {
    switch (s.kind) {
    case TweenState::Kind::Move:
        if (GameObject* o = s.target.get())
            o->transform().setLocalPosition(end ? s.to : s.from + (s.to - s.from) * k);
        break;
    case TweenState::Kind::Scale:
        if (GameObject* o = s.target.get())
            o->transform().setLocalScale(end ? s.to : s.from + (s.to - s.from) * k);
        break;
    case TweenState::Kind::Value:
        if (s.fn) s.fn(end ? s.valueTo : s.valueFrom + (s.valueTo - s.valueFrom) * k);
        break;
    }
}

} // namespace

// Steps every tween once a frame, before the frame steps of components.
class TweenSystem : public Subsystem {
  public:
    void sampleInput() override {
        const TimeState& t = Engine::get().time;
        step(t.deltaTime, t.unscaledDeltaTime);
    }

    std::shared_ptr<TweenState> add(std::shared_ptr<TweenState> s) {
        tweens_.push_back(s);
        return s;
    }
    std::vector<std::shared_ptr<TweenState>>& tweens() { return tweens_; }

  private:
    void step(float scaledDt, float unscaledDt) {
        // Iterating a copy keeps the loop valid when a callback adds to tweens_. A tween added
        // that way gets its first step in the next frame.
        std::vector<std::shared_ptr<TweenState>> list = tweens_; // callbacks may start tweens
        for (auto& s : list) {
            if (!s->alive()) continue;
            // Checked before the delay, so a waiting tween also ends when its object goes, and its
            // completion callback never runs.
            if ((s->hasTarget && !s->target) || (s->hasOwner && !s->owner)) {
                s->cancelled = true; // its object is gone
                continue;
            }
            float dt = s->unscaled ? unscaledDt : scaledDt;
            if (s->delay > 0) {
                s->delay -= dt;
                if (s->delay > 0) continue;
                // Time left over after the delay counts towards the tween: with 0.05 s of delay
                // left and a 0.08 s frame, 0.03 s is carried into elapsed.
                dt = -s->delay;
                s->delay = 0;
            }
            if (!s->started) {
                s->started = true;
                // Read only now, after the delay, so the tween starts from wherever the object has
                // got to by then. Value tweens have no target and skip this.
                if (!s->fromFixed && s->target) {
                    Transform& tr = s->target->transform();
                    s->from = s->kind == TweenState::Kind::Move ? tr.localPosition() : tr.localScale();
                }
            }
            s->elapsed += dt;
            // A zero duration goes straight to the end on the first step, which also avoids
            // dividing by zero.
            float p = s->duration > 0 ? std::clamp(s->elapsed / s->duration, 0.0f, 1.0f) : 1.0f;
            bool end = p >= 1;
            apply(*s, end ? 1.0f : s->curve.seek(p), end);
            // Tested again because the callback run by apply() may have cancelled this very tween,
            // and then it must not complete.
            if (end && s->alive()) {
                // Set before the callback runs, so inside it isComplete() is already true and
                // activeCount() no longer includes this tween.
                s->finished = true;
                if (auto fn = std::move(s->complete)) fn();
            }
        }
        // The one place where records leave the list. Cancelling merely flags them, so it can be
        // done from a callback while a loop over tweens_ is running.
        std::erase_if(tweens_, [](auto& s) { return !s->alive(); });
    }

    std::vector<std::shared_ptr<TweenState>> tweens_;
};

namespace {
// Exists for its side effect: the initializer registers the factory that gives an engine its
// TweenSystem.
const bool registered = [] {
    Engine::registerSubsystemFactory(22, [](Engine&) { return std::make_unique<TweenSystem>(); });
    return true;
}();

// Null when there is no current engine; callers then have no list to work on.
TweenSystem* system() {
    Engine* e = Engine::current();
    return e ? e->subsystem<TweenSystem>() : nullptr;
}

// Adds the record to the list before the caller has filled in its end values or callback. That
// works because step() runs only from sampleInput(), after the starting function has returned.
std::shared_ptr<TweenState> make(TweenState::Kind kind, GameObject* o, float duration, Ease e) {
    auto s = std::make_shared<TweenState>();
    s->kind = kind;
    s->duration = std::max(0.0f, duration);
    s->curve = makeCurve(e);
    if (kind != TweenState::Kind::Value) {
        s->hasTarget = true;
        s->target.reset(o);
    }
    // Without a system, or without an object for a move or scale, the caller still gets a usable
    // handle, but it is neither active nor complete and its callback never runs.
    if (TweenSystem* sys = system(); sys && (kind == TweenState::Kind::Value || o))
        sys->add(s);
    else
        s->cancelled = true; // nothing to run it on
    return s;
}
} // namespace

// ---------------------------------------------------------------- handle

TweenHandle& TweenHandle::onComplete(std::function<void()> fn) {
    // A second call replaces the first callback; once the tween has ended or been cancelled the
    // call is ignored.
    if (s_ && s_->alive()) s_->complete = std::move(fn);
    return *this;
}
TweenHandle& TweenHandle::delay(float seconds) {
    // Ignored once the tween has begun moving; a negative delay counts as none.
    if (s_ && !s_->started) s_->delay = std::max(0.0f, seconds);
    return *this;
}
TweenHandle& TweenHandle::setUnscaled(bool unscaled) {
    if (s_) s_->unscaled = unscaled;
    return *this;
}
TweenHandle& TweenHandle::link(GameObject* owner) {
    if (s_) {
        // Passing null removes an earlier link, so the tween no longer depends on an owner.
        s_->hasOwner = owner != nullptr;
        s_->owner.reset(owner);
    }
    return *this;
}
void TweenHandle::cancel() {
    if (s_ && s_->alive()) s_->cancelled = true;
}
bool TweenHandle::isActive() const { return s_ && s_->alive(); }
bool TweenHandle::isComplete() const { return s_ && s_->finished; }
float TweenHandle::progress() const {
    if (!s_) return 0;
    if (s_->finished) return 1;
    // Time spent in the delay is not in elapsed, so progress stays 0 while waiting. A zero-length
    // tween reports 0 until it finishes.
    return s_->duration > 0 ? std::clamp(s_->elapsed / s_->duration, 0.0f, 1.0f) : 0.0f;
}

// ---------------------------------------------------------------- starting tweens

namespace Tween {

TweenHandle moveFrom(GameObject* o, Vec2 offset, float duration, Ease e) {
    if (!o) return TweenHandle(make(detail::TweenState::Kind::Move, nullptr, duration, e));
    // A move still running on the object ends where it was authored: start from there, not mid-way.
    Vec2 authored = o->transform().localPosition();
    // Say an object authored at x = 0 is sliding in from -100 and has reached -40 when this is
    // called again. Taking the running move's end, 0, keeps the target right; reading the position
    // would make -40 the new resting place.
    if (TweenSystem* sys = system())
        for (auto& s : sys->tweens())
            if (s->alive() && s->kind == TweenState::Kind::Move && s->target.get() == o) {
                authored = s->to;
                s->cancelled = true;
            }
    auto s = make(TweenState::Kind::Move, o, duration, e);
    s->from = authored + offset;
    s->to = authored;
    // Keeps step() from overwriting the start with the position read at the first step.
    s->fromFixed = true;
    // Applied at once, so the object does not show at its authored place before the first step or
    // during a delay.
    o->transform().setLocalPosition(s->from);
    return TweenHandle(s);
}

TweenHandle moveTo(GameObject* o, Vec2 localTarget, float duration, Ease e) {
    auto s = make(TweenState::Kind::Move, o, duration, e);
    s->to = localTarget;
    return TweenHandle(s);
}

TweenHandle scaleTo(GameObject* o, Vec2 scale, float duration, Ease e) {
    auto s = make(TweenState::Kind::Scale, o, duration, e);
    s->to = scale;
    return TweenHandle(s);
}

TweenHandle value(float from, float to, float duration, Ease e, std::function<void(float)> fn) {
    auto s = make(TweenState::Kind::Value, nullptr, duration, e);
    s->valueFrom = from;
    s->valueTo = to;
    s->fn = std::move(fn);
    return TweenHandle(s);
}

void cancel(GameObject* o) {
    // Value tweens have an empty target, so a null object would match them all.
    if (!o) return;
    if (TweenSystem* sys = system())
        for (auto& s : sys->tweens())
            if (s->target.get() == o || s->owner.get() == o) s->cancelled = true;
}

void cancelAll() {
    if (TweenSystem* sys = system())
        for (auto& s : sys->tweens())
            s->cancelled = true;
}

int activeCount() {
    // Counts by alive(), not by list size, because cancelled records stay listed until the next
    // step.
    TweenSystem* sys = system();
    if (!sys) return 0;
    return static_cast<int>(
        std::count_if(sys->tweens().begin(), sys->tweens().end(), [](auto& s) { return s->alive(); }));
}

// Clamps t, but the result may leave 0..1 on back and elastic curves.
float evaluate(Ease e, float t) {
    auto c = makeCurve(e);
    return c.seek(std::clamp(t, 0.0f, 1.0f));
}

} // namespace Tween

} // namespace eng

#pragma once
// Tweens of widget and object transforms (and of plain values) on tweeny's easing curves, run on game time.
#include "../Math.h"

#include <functional>
#include <memory>

namespace eng {

class GameObject;

// Easing curves (tweeny's). The In/Out prefixed names are aliases of the family-first ones.
// clang-format off
enum class Ease {
    Linear,
    QuadIn, QuadOut, QuadInOut,
    CubicIn, CubicOut, CubicInOut,
    QuartIn, QuartOut, QuartInOut,
    QuintIn, QuintOut, QuintInOut,
    SineIn, SineOut, SineInOut,
    ExpoIn, ExpoOut, ExpoInOut,
    CircIn, CircOut, CircInOut,
    ElasticIn, ElasticOut, ElasticInOut,
    BackIn, BackOut, BackInOut,
    BounceIn, BounceOut, BounceInOut,
    InQuad = QuadIn, OutQuad = QuadOut, InOutQuad = QuadInOut,
    InCubic = CubicIn, OutCubic = CubicOut, InOutCubic = CubicInOut,
    InQuart = QuartIn, OutQuart = QuartOut, InOutQuart = QuartInOut,
    InQuint = QuintIn, OutQuint = QuintOut, InOutQuint = QuintInOut,
    InSine = SineIn, OutSine = SineOut, InOutSine = SineInOut,
    InExpo = ExpoIn, OutExpo = ExpoOut, InOutExpo = ExpoInOut,
    InCirc = CircIn, OutCirc = CircOut, InOutCirc = CircInOut,
    InElastic = ElasticIn, OutElastic = ElasticOut, InOutElastic = ElasticInOut,
    InBack = BackIn, OutBack = BackOut, InOutBack = BackInOut,
    InBounce = BounceIn, OutBounce = BounceOut, InOutBounce = BounceInOut,
};
// clang-format on

namespace detail {
struct TweenState;
}

// A running tween; copies refer to the same tween. Setters return the handle for chaining.
class TweenHandle {
  public:
    TweenHandle() = default;
    explicit TweenHandle(std::shared_ptr<detail::TweenState> s) : s_(std::move(s)) {}

    // Called once when the tween reaches its end (never when it is cancelled).
    TweenHandle& onComplete(std::function<void()> fn);
    // Waits this many seconds before starting (a move-from already sits at its start meanwhile).
    TweenHandle& delay(float seconds);
    // Runs on real time instead of game time (keeps running at time scale 0).
    TweenHandle& setUnscaled(bool unscaled = true);
    // Cancels the tween when this object is destroyed (value tweens whose callback uses the object).
    TweenHandle& link(GameObject* owner);
    void cancel();
    // Still waiting or running.
    bool isActive() const;
    // Reached its end.
    bool isComplete() const;
    // Linear progress 0..1 of the time elapsed.
    float progress() const;

  private:
    std::shared_ptr<detail::TweenState> s_;
};

namespace Tween {
// Jumps to the authored local position + offset, then moves back to the authored position.
TweenHandle moveFrom(GameObject* o, Vec2 offset, float duration, Ease e);
// Moves the local position to localTarget.
TweenHandle moveTo(GameObject* o, Vec2 localTarget, float duration, Ease e);
// Changes the local scale to scale.
TweenHandle scaleTo(GameObject* o, Vec2 scale, float duration, Ease e);
// Calls fn with a value going from `from` to `to`.
TweenHandle value(float from, float to, float duration, Ease e, std::function<void(float)> fn);
// Cancels every tween of (or linked to) the object, without their completion callbacks.
void cancel(GameObject* o);
// Cancels every tween.
void cancelAll();
// Number of tweens waiting or running.
int activeCount();
// The eased value of a curve at t in 0..1 (as tweeny computes it).
float evaluate(Ease e, float t);
} // namespace Tween

} // namespace eng

#pragma once
// Callbacks that outlive a frame, bound to an owner: once the owner object or component is gone,
// calling one does nothing. A call runs a copy of the function, so a callback may replace or clear
// the very slot it was called from.
#include "Ref.h"

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace eng {

template <class Sig>
class Bound;

template <class R, class... A>
class Bound<R(A...)> {
  public:
    Bound() = default;
    Bound(std::nullptr_t) {}
    // Bound to `owner` (anything with lifeToken(): a GameObject or a Component).
    template <class O, class F>
    Bound(const O* owner, F&& fn) : life_(owner ? owner->lifeToken() : nullptr), owned_(true), fn_(std::forward<F>(fn)) {}
    template <class O, class F>
    Bound(const Ref<O>& owner, F&& fn) : Bound(owner.get(), std::forward<F>(fn)) {}

    // A callback with no owner (static services): it lives as long as the slot holding it.
    template <class F>
    static Bound unowned(F&& fn) {
        Bound b;
        b.fn_ = std::forward<F>(fn);
        return b;
    }

    // True when there is a function and its owner (if it has one) still exists.
    bool alive() const { return fn_ && (!owned_ || (life_ && life_->alive)); }
    explicit operator bool() const { return alive(); }
    void reset() { *this = Bound(); }

    // Calls the function when alive; otherwise does nothing (and returns R{} for non-void R).
    R operator()(A... args) const {
        if (!alive()) {
            if constexpr (std::is_void_v<R>)
                return;
            else
                return R{};
        }
        auto copy = fn_; // the call may overwrite this slot
        return copy(std::forward<A>(args)...);
    }

    // True when both hold the same owner token (for removal of one owner's subscriptions).
    bool sameOwner(const void* token) const { return life_.get() == token; }
    const Life* ownerToken() const { return life_.get(); }

  private:
    std::shared_ptr<Life> life_;
    bool owned_ = false;
    std::function<R(A...)> fn_;
};

} // namespace eng

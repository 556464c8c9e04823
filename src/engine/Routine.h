#pragma once
// Routines: C++20 coroutines that wait on the frame loop (next frame, game seconds, a condition,
// an asynchronous operation) and are abandoned with their component's object.
#include <coroutine>
#include <functional>
#include <memory>
#include <utility>

namespace eng {

// Something a routine can wait for (an HTTP request, a background scene load).
class AsyncOperation {
  public:
    virtual ~AsyncOperation() = default;
    virtual bool isDone() const = 0;
    // Done without doing its work (superseded, refused or abandoned).
    virtual bool isCancelled() const { return false; }
    // Called when the routine waiting on it is abandoned.
    virtual void cancel() {}
    virtual float progress() const { return isDone() ? 1.0f : 0.0f; }
};

struct NextFrame {};
struct WaitSeconds {
    float seconds;
};
struct WaitUntil {
    std::function<bool()> predicate;
};

inline NextFrame nextFrame() { return {}; }
inline WaitSeconds seconds(float s) { return {s}; }
inline WaitUntil until(std::function<bool()> p) { return {std::move(p)}; }

// What a suspended routine waits for.
struct RoutineWait {
    enum class Kind { None, Frame, Seconds, Until, Operation } kind = Kind::None;
    long long frame = 0; // resume at or after this frame
    double at = 0;       // game time to resume
    std::function<bool()> predicate;
    std::shared_ptr<AsyncOperation> op;
};

class Routine {
  public:
    struct promise_type {
        RoutineWait wait;
        bool failed = false;
        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();

        struct Awaiter {
            promise_type* p;
            RoutineWait w;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<>) noexcept { p->wait = std::move(w); }
            void await_resume() const noexcept {}
        };
        Awaiter await_transform(NextFrame);
        Awaiter await_transform(WaitSeconds s);
        Awaiter await_transform(WaitUntil u);
        template <class Op>
        requires std::is_base_of_v<AsyncOperation, Op>
            Awaiter await_transform(const std::shared_ptr<Op>& op) {
            RoutineWait w;
            w.kind = RoutineWait::Kind::Operation;
            w.op = op;
            return {this, std::move(w)};
        }
    };

    Routine() = default;
    explicit Routine(std::coroutine_handle<promise_type> h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, nullptr);
        }
        return *this;
    }
    ~Routine() {
        if (h_) h_.destroy();
    }
    std::coroutine_handle<promise_type> release() { return std::exchange(h_, nullptr); }

  private:
    std::coroutine_handle<promise_type> h_;
};

} // namespace eng

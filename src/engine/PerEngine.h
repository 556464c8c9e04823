#pragma once
// State that each engine has its own copy of.
//
// A `PerEngine<T>` names one slot; every engine holds its own T in that slot, made on first use and
// destroyed with the engine (after its scenes), last made first destroyed. Reading it resolves the
// engine running on this thread (the one whose frame, load or hook is in progress, else the most
// recently made one on this thread), so game code keeps its static-looking names while two engines
// never share a value.
#include <cstddef>
#include <memory>
#include <vector>

namespace eng {

class EngineLocals {
  public:
    EngineLocals() = default;
    ~EngineLocals() { clear(); }
    EngineLocals(const EngineLocals&) = delete;
    EngineLocals& operator=(const EngineLocals&) = delete;

    template <class T>
    T& at(size_t slot) {
        if (slot < slots_.size() && slots_[slot]) return static_cast<Holder<T>*>(slots_[slot].get())->value;
        // Made before it is stored: a constructor may itself reach other slots (and grow the table).
        auto made = std::make_unique<Holder<T>>();
        T& value = made->value;
        if (slot >= slots_.size()) slots_.resize(slot + 1);
        slots_[slot] = std::move(made);
        order_.push_back(slot);
        return value;
    }
    // Destroys every value, last made first (a value's destructor may still read earlier ones).
    void clear() {
        while (!order_.empty()) {
            size_t slot = order_.back();
            std::unique_ptr<Base> gone = std::move(slots_[slot]);
            order_.pop_back();
            gone.reset();
        }
        slots_.clear();
    }

  private:
    struct Base {
        virtual ~Base() = default;
    };
    template <class T>
    struct Holder : Base {
        T value{};
    };
    std::vector<std::unique_ptr<Base>> slots_;
    std::vector<size_t> order_;
};

// The locals of the engine running on this thread; throws std::logic_error when there is none.
EngineLocals& currentLocals();
// A new slot number (slots are numbered once per process, when their holder is first made).
size_t newEngineSlot();

template <class T>
class PerEngine {
  public:
    PerEngine() : slot_(newEngineSlot()) {}
    PerEngine(const PerEngine&) = delete;
    PerEngine& operator=(const PerEngine&) = delete;
    T& get() const { return currentLocals().at<T>(slot_); }
    T& operator*() const { return get(); }
    T* operator->() const { return &get(); }

  private:
    size_t slot_;
};

// A per-engine pointer that reads and assigns like a plain one (`Instance = this`, `if (Instance)`).
template <class T>
class PerEngine<T*> {
  public:
    PerEngine() : slot_(newEngineSlot()) {}
    PerEngine(const PerEngine&) = delete;
    T*& get() const { return currentLocals().at<T*>(slot_); }
    operator T*() const { return get(); }
    T* operator->() const { return get(); }
    PerEngine& operator=(T* p) {
        get() = p;
        return *this;
    }
    PerEngine& operator=(const PerEngine& o) {
        get() = o.get();
        return *this;
    }

  private:
    size_t slot_;
};

} // namespace eng

#pragma once
// Weak handles to objects and components: they read as empty once the target is destroyed.
#include <cstddef>
#include <memory>

namespace eng {

// Shared liveness flag of one object or component; outlives its owner while handles hold it.
struct Life {
    bool alive = true;
};

template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) { reset(p); }
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& o) : Ref(o.get()) {}

    // The target, or nullptr when none was set or it has been destroyed.
    T* get() const { return life_ && life_->alive ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }
    // True when a target was set once and has since been destroyed.
    bool expired() const { return life_ && !life_->alive; }
    void reset(T* p = nullptr) {
        ptr_ = p;
        life_ = p ? p->lifeToken() : nullptr;
    }

  private:
    std::shared_ptr<Life> life_;
    T* ptr_ = nullptr;
};

} // namespace eng

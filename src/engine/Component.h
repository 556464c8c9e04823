#pragma once
// Base of every behaviour: hooks called by the frame loop, look-ups, routines and delayed calls.
#include "Ref.h"
#include "Routine.h"

#include <functional>
#include <string>
#include <typeinfo>

namespace eng {

class GameObject;
class Transform;
namespace Loader {
struct Access; // the data loader's way to the internals
}
class Collider2D;
struct Collision2D;
struct ComponentType;

// Hooks by name, for the error boundary's report.
enum class Hook : unsigned char {
    Awake,
    OnEnable,
    Start,
    Update,
    LateUpdate,
    OnDisable,
    OnDestroy,
    OnCollisionEnter,
    OnTriggerEnter,
    OnApplicationPause,
    OnAttached,
    Invoke,
    Method,
    Count
};
const char* hookName(Hook h);

class Component {
  public:
    Component() = default;
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    // Hooks, in frame order; all optional.
    virtual void awake() {}                              // created (once, when first active)
    virtual void onEnable() {}                           // became enabled and active in hierarchy
    virtual void start() {}                              // once, before its first frame step
    virtual void update() {}                             // frame step
    virtual void lateUpdate() {}                         // after all frame steps
    virtual void onDisable() {}                          // stopped being enabled or active
    virtual void onDestroy() {}                          // before it is freed
    virtual void onCollisionEnter(const Collision2D&) {} // a body touch began
    virtual void onTriggerEnter(Collider2D&) {}          // another collider entered a trigger
    virtual void onApplicationPause(bool paused) {}
    // Called once when the component is attached to its object, before any other hook.
    virtual void onAttached() {}

    GameObject& gameObject() const { return *owner_; }
    Transform& transform() const;
    const std::string& name() const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool e);
    bool isActiveAndEnabled() const;
    bool hasStarted() const { return started_; }
    // Whether the frame loop needs to call update() / lateUpdate() (unknown classes: yes).
    bool wantsUpdate() const;
    bool wantsLateUpdate() const;
    bool isRemoved() const { return removed_; }

    // Registered type name ("Pyxa_ArrowScript"), or the compiler's name for unregistered classes.
    std::string typeName() const;
    const ComponentType* type() const { return type_; }

    template <class T>
    T* getComponent() const;
    template <class T>
    T* getComponentInParent() const;
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const;

    // Starts a routine owned by this component; it runs at once up to its first wait.
    void startRoutine(Routine r);
    // Abandons every routine of this component.
    void stopAllRoutines();
    // Calls fn after `delay` seconds of game time, under a name for cancelInvoke/isInvoking.
    void invoke(std::string name, float delay, std::function<void()> fn);
    void cancelInvoke(const std::string& name = {});
    bool isInvoking(const std::string& name = {}) const;

    std::shared_ptr<Life> lifeToken() const { return life_; }
    // Whether its creation hook ran (it then hears contacts even while disabled).
    bool isAwake() const { return awoken_; }

    // Runs one hook (or a call made on this component's behalf): an exception it throws is logged with
    // its type, the object path and this component (once per hook), and does not reach the caller.
    // False when it threw.
    template <class F>
    bool guarded(Hook hook, F&& f) noexcept {
        try {
            f();
            return true;
        } catch (...) {
            hookFailed(hook);
            return false;
        }
    }

  private:
    // Engine internals.
    friend class GameObject;
    friend class Engine;
    friend struct Loader::Access;
    void bindOwner(GameObject* o) { owner_ = o; }
    void bindType(const std::type_info& ti);
    void setType(const ComponentType* t) { type_ = t; }
    void activate();   // awake/enable as the object's state requires
    void deactivate(); // disable if enabled (object going inactive)
    void runStart();
    void destroyNow(); // disable + destroy hooks, marks dead
    void markRemoved() { removed_ = true; }
    void setEnabledSilently(bool e) { enabled_ = e; }
    void hookFailed(Hook hook) noexcept;
    GameObject* owner_ = nullptr;
    const ComponentType* type_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool enabledCalled_ = false;
    bool started_ = false;
    bool removed_ = false;
    bool destroyed_ = false;
    unsigned failedHooks_ = 0; // hooks whose failure was already reported
    std::shared_ptr<Life> life_ = std::make_shared<Life>();
};

} // namespace eng

#include "GameObject.h"

namespace eng {
template <class T>
T* Component::getComponent() const {
    return owner_->getComponent<T>();
}
template <class T>
T* Component::getComponentInParent() const {
    return owner_->getComponentInParent<T>();
}
template <class T>
T* Component::getComponentInChildren(bool includeInactive) const {
    return owner_->getComponentInChildren<T>(includeInactive);
}
} // namespace eng

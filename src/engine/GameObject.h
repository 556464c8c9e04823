#pragma once
// Objects of a scene: name, active flags, hierarchy, transform and components.
#include "Math.h"
#include "Ref.h"

#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace eng {

class Component;
class GameObject;
class Scene;
class Engine;
struct ComponentType;
namespace Loader {
struct Access;
}

// Local pose of an object; world values are derived through the parent chain.
class Transform {
  public:
    explicit Transform(GameObject& owner) : owner_(owner) {}

    Vec2 localPosition() const { return localPos_; }
    float localRotation() const { return localRot_; } // degrees about z
    Vec2 localScale() const { return localScale_; }
    void setLocalPosition(Vec2 p);
    void setLocalRotation(float deg);
    void setLocalScale(Vec2 s);

    // World position of the origin.
    Vec2 position() const;
    void setPosition(Vec2 p);
    // World rotation in degrees, [0, 360): the sum of the chain's rotations (scale signs do not turn it).
    float rotation() const;
    void setRotation(float deg);
    // World scale as the product of the chain's scales.
    Vec2 lossyScale() const;
    // Unit world directions of the local axes (mirroring included).
    Vec2 right() const;
    Vec2 up() const;

    Affine localMatrix() const { return Affine::trs(localPos_, localRot_, localScale_); }
    Affine worldMatrix() const;
    Vec2 transformPoint(Vec2 local) const { return worldMatrix().point(local); }
    Vec2 inverseTransformPoint(Vec2 world) const { return worldMatrix().inverse().point(world); }

    GameObject& gameObject() const { return owner_; }
    // Bumped on every change of this transform's local values.
    unsigned version() const { return version_; }
    // Changes of any transform on this thread so far (every engine of the thread): unchanged means
    // nothing moved in between. Per thread, so engines on other threads neither race on it nor bump
    // it; an engine is driven from the thread that made it.
    static unsigned long long changeCount() { return changes_; }

  private:
    void changed();
    GameObject& owner_;
    Vec2 localPos_{};
    float localRot_ = 0;
    Vec2 localScale_{1, 1};
    unsigned version_ = 0;
    static inline thread_local unsigned long long changes_ = 0;
};

// The first object of a list (or below it) matching a path of names ("Bow/HandLeft/Hand").
GameObject* findByPath(const std::vector<std::unique_ptr<GameObject>>& list, std::string_view path);

class GameObject {
  public:
    explicit GameObject(std::string name = "GameObject");
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    std::string name;
    // "Static" flag of the object (set by game code; no engine behaviour hangs on it).
    bool isStatic = false;

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    bool activeSelf() const { return activeSelf_; }
    // Active itself and every ancestor active (kept up to date on every change of either).
    bool activeInHierarchy() const { return activeInHierarchy_; }
    // Bumped (for every engine of this thread) whenever objects or components appear, go, move in the hierarchy,
    // activate, enable, disable or start: lists drawn from the hierarchy are rebuilt when it moves.
    static unsigned long long structureVersion() { return structure_; }
    // Activates or deactivates the object; runs enable/disable hooks through its subtree.
    void setActive(bool active);

    GameObject* parent() const { return parent_; }
    // Moves the object under a new parent (nullptr: a root of its scene); keeps the world pose by default.
    void setParent(GameObject* parent, bool keepWorldPose = true);
    size_t childCount() const { return children_.size(); }
    GameObject* child(size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
    const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }
    // Descendant by a relative path of child names ("Bow/HandLeft/Hand"); nullptr when absent.
    GameObject* find(std::string_view path) const;
    bool isChildOf(const GameObject* ancestor) const;
    GameObject* root();
    // Path of names from the scene root ("Char/Bow").
    std::string path() const;

    Scene* scene() const { return scene_; }
    // Keeps this root object across scene loads.
    void dontDestroyOnLoad();
    bool isDestroyed() const { return !life_->alive; }
    bool pendingDestroy() const { return pendingDestroy_; }

    // Component look-ups (the first match in component order).
    template <class T>
    T* getComponent() const;
    template <class T>
    std::vector<T*> getComponents() const;
    template <class T>
    T* getComponentInParent() const; // self first, then ancestors
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const; // self first, depth first
    template <class T>
    std::vector<T*> getComponentsInChildren(bool includeInactive = false) const;

    // Adds a component at run time; its created and enabled hooks run before this returns.
    template <class T>
    T* addComponent();
    Component* addComponent(std::string_view typeName);
    // Appends an already built component; only its onAttached hook runs.
    Component* attach(std::unique_ptr<Component> c) { return attach(std::move(c), true); }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    std::shared_ptr<Life> lifeToken() const { return life_; }

  private:
    template <class T>
    void appendComponentsInChildren(std::vector<T*>& out, bool includeInactive) const;
    // Engine internals.
    friend class Scene;
    friend class Engine;
    friend class Component;
    friend struct Loader::Access;
    // `announce`: run onAttached now (the data loader holds it back until the whole tree is built).
    Component* attach(std::unique_ptr<Component> c, bool announce);
    void setActiveSilently(bool a) {
        activeSelf_ = a;
        updateActiveInHierarchy();
    }
    void updateActiveInHierarchy();
    static void structureChanged() { ++structure_; }
    void refreshActivation();
    void removeComponentNow(Component* c);
    std::unique_ptr<GameObject> detach();
    void adopt(std::unique_ptr<GameObject> child, size_t index = SIZE_MAX);
    void setSceneRecursive(Scene* s);
    void markDestroyed();
    void setPendingDestroy() {
        pendingDestroy_ = true;
        structureChanged();
    }

    Transform transform_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool pendingDestroy_ = false;
    static inline thread_local unsigned long long structure_ = 0; // per thread, as Transform::changes_
    GameObject* parent_ = nullptr;
    Scene* scene_ = nullptr;
    std::vector<std::unique_ptr<GameObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    std::shared_ptr<Life> life_ = std::make_shared<Life>();
};

} // namespace eng

#include "Component.h"

namespace eng {

template <class T>
T* GameObject::getComponent() const {
    for (auto& c : components_)
        if (!c->isRemoved())
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::getComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
        if (!c->isRemoved())
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
}

template <class T>
T* GameObject::getComponentInParent() const {
    for (const GameObject* o = this; o; o = o->parent_)
        if (auto* t = o->getComponent<T>()) return t;
    return nullptr;
}

template <class T>
T* GameObject::getComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (auto* t = getComponent<T>()) return t;
    for (auto& ch : children_)
        if (auto* t = ch->getComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T>
void GameObject::appendComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy()) return;
    for (auto& c : components_)
        if (!c->isRemoved())
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (auto& ch : children_)
        ch->appendComponentsInChildren(out, includeInactive);
}

template <class T>
std::vector<T*> GameObject::getComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out; // one list for the whole subtree
    appendComponentsInChildren(out, includeInactive);
    return out;
}

template <class T>
T* GameObject::addComponent() {
    auto* c = static_cast<T*>(attach(std::make_unique<T>(), true));
    c->bindType(typeid(T));
    c->activate();
    return c;
}

} // namespace eng

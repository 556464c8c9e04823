/*
 * Keeps a tree of objects in which a parent owns its children and components, and works out world
 * poses on demand by walking up the parent chain. Moving an object takes it out with detach() and
 * passes ownership on through adopt() or a scene's adoptRoot(). Active state is settled in two
 * passes: updateActiveInHierarchy() first corrects the cached flags of the subtree, then
 * refreshActivation() runs the component hooks. Changes to poses and structure also bump
 * per-thread counters.
 */
#include "GameObject.h"

#include "Engine.h"
#include "Log.h"

#include <algorithm>

namespace eng {

// ---------------------------------------------------------------- Transform

void Transform::changed() {
    // Moving a parent does not bump its children's version_, so an unchanged version_ alone does
    // not prove that a world pose still holds; changes_ covers the ancestors too.
    ++version_;
    ++changes_;
}

void Transform::setLocalPosition(Vec2 p) {
    localPos_ = p;
    changed();
}
void Transform::setLocalRotation(float deg) {
    localRot_ = deg;
    changed();
}
void Transform::setLocalScale(Vec2 s) {
    localScale_ = s;
    changed();
}

// Ancestors multiply from the left, giving root * ... * parent * local, so a point passes through
// the local pose first.
Affine Transform::worldMatrix() const {
    Affine m = localMatrix();
    for (GameObject* p = owner_.parent(); p; p = p->parent())
        m = p->transform().localMatrix() * m;
    return m;
}

Vec2 Transform::position() const {
    if (!owner_.parent()) return localPos_;
    return owner_.parent()->transform().worldMatrix().point(localPos_);
}

void Transform::setPosition(Vec2 p) {
    if (!owner_.parent()) return setLocalPosition(p);
    setLocalPosition(owner_.parent()->transform().worldMatrix().inverse().point(p));
}

float Transform::rotation() const {
    float r = localRot_;
    for (GameObject* p = owner_.parent(); p; p = p->parent())
        r += p->transform().localRot_;
    // Parent 350 plus local 30 sums to 380 and comes back as 20.
    return normalizeDegrees(r);
}

void Transform::setRotation(float deg) {
    float parentRot = owner_.parent() ? owner_.parent()->transform().rotation() : 0.0f;
    // The stored difference may leave [0, 360): world 10 under a parent at 350 stores -340, which
    // rotation() adds up to 10 again.
    setLocalRotation(deg - parentRot);
}

Vec2 Transform::lossyScale() const {
    Vec2 s = localScale_;
    for (GameObject* p = owner_.parent(); p; p = p->parent()) {
        s.x *= p->transform().localScale_.x;
        s.y *= p->transform().localScale_.y;
    }
    return s;
}

Vec2 Transform::right() const { return worldMatrix().vector({1, 0}).normalized(); }
Vec2 Transform::up() const { return worldMatrix().vector({0, 1}).normalized(); }

// ---------------------------------------------------------------- GameObject

GameObject::GameObject(std::string n) : name(std::move(n)), transform_(*this) {
    if (Engine* e = Engine::current()) e->countObjectCreated();
}

GameObject::~GameObject() {
    // Cleared first, so holders of the life token already see the object as gone while the
    // component destructors run.
    life_->alive = false;
    // Components go before children so their destructors still see an intact subtree.
    components_.clear();
    children_.clear();
}

void GameObject::updateActiveInHierarchy() {
    bool a = activeSelf_ && (!parent_ || parent_->activeInHierarchy_);
    // Comes before the early return because detach(), adopt() and setActive() rely on it to bump
    // the structure version even when the flag stays the same.
    structureChanged();
    // The children's flags depend on this object only through this flag, so an unchanged value
    // ends the walk here.
    if (a == activeInHierarchy_) return;
    activeInHierarchy_ = a;
    for (auto& c : children_)
        c->updateActiveInHierarchy();
}

void GameObject::setActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    updateActiveInHierarchy();
    // Under an inactive parent the effective state has not changed, so no hooks run.
    if (!parent_ || parent_->activeInHierarchy()) refreshActivation();
}

void GameObject::refreshActivation() {
    bool act = activeInHierarchy();
    Engine* eng = Engine::current();
    // Goes by index and rereads the size, since a hook may add components and reallocate the
    // vector.
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c->isRemoved()) continue;
        if (act) {
            c->activate();
        } else {
            c->deactivate();
            if (eng) eng->abandonRoutines(c);
        }
        if (act != activeInHierarchy()) return; // a hook switched us; that call has done the rest
    }
    // A child switched off itself was inactive before and stays so, hence its subtree is skipped.
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i]->activeSelf_) children_[i]->refreshActivation();
}

bool GameObject::isChildOf(const GameObject* ancestor) const {
    for (const GameObject* o = parent_; o; o = o->parent_)
        if (o == ancestor) return true;
    return false;
}

GameObject* GameObject::root() {
    GameObject* o = this;
    while (o->parent_)
        o = o->parent_;
    return o;
}

std::string GameObject::path() const {
    std::string p = name;
    for (const GameObject* o = parent_; o; o = o->parent_)
        p = o->name + "/" + p;
    return p;
}

GameObject* findByPath(const std::vector<std::unique_ptr<GameObject>>& list, std::string_view path) {
    size_t slash = path.find('/');
    std::string_view head = path.substr(0, slash);
    for (auto& o : list) {
        if (o->name != head) continue;
        // Siblings may share a name: when the first "A" has no "B" below it, the search for "A/B"
        // goes on with the next "A".
        if (slash == std::string_view::npos) return o.get();
        if (auto* r = findByPath(o->children(), path.substr(slash + 1))) return r;
    }
    return nullptr;
}

GameObject* GameObject::find(std::string_view path) const {
    if (path.empty() || path == ".") return const_cast<GameObject*>(this);
    return findByPath(children_, path);
}

// Returns ownership of the object, or null when it has neither a parent nor a scene to release it.
std::unique_ptr<GameObject> GameObject::detach() {
    if (parent_) {
        auto& v = parent_->children_;
        auto it = std::find_if(v.begin(), v.end(), [this](auto& p) { return p.get() == this; });
        // Ownership moves out before the erase; otherwise erasing the slot would destroy this
        // object.
        std::unique_ptr<GameObject> self = std::move(*it);
        v.erase(it);
        parent_ = nullptr;
        updateActiveInHierarchy();
        return self;
    }
    structureChanged();
    return scene_ ? scene_->releaseRoot(this) : nullptr;
}

// Flags and scene are brought in line with the new parent, but no hooks run; that is left to the
// caller. With three children, index 1 inserts before the second, and 3 or more appends.
void GameObject::adopt(std::unique_ptr<GameObject> child, size_t index) {
    child->parent_ = this;
    child->updateActiveInHierarchy();
    child->setSceneRecursive(scene_);
    if (index >= children_.size())
        children_.push_back(std::move(child));
    else
        children_.insert(children_.begin() + static_cast<long>(index), std::move(child));
}

void GameObject::setSceneRecursive(Scene* s) {
    scene_ = s;
    for (auto& c : children_)
        c->setSceneRecursive(s);
}

void GameObject::setParent(GameObject* newParent, bool keepWorldPose) {
    if (newParent == parent_) return;
    if (newParent == this || (newParent && newParent->isChildOf(this))) {
        log::warn("setParent: \"" + name + "\" cannot be parented under its own descendant");
        return;
    }
    // World pose and active state have to be read before detach() cuts the parent chain they
    // derive from.
    Vec2 wp = transform_.position();
    float wr = transform_.rotation();
    Vec2 ws = transform_.lossyScale();
    bool wasActive = activeInHierarchy();
    Scene* targetScene = newParent ? newParent->scene_ : scene_;
    std::unique_ptr<GameObject> self = detach();
    if (!self) return;
    if (newParent)
        newParent->adopt(std::move(self));
    else if (targetScene)
        targetScene->adoptRoot(std::move(self));
    if (keepWorldPose) {
        transform_.setPosition(wp);
        transform_.setRotation(wr);
        Vec2 ps = newParent ? newParent->transform_.lossyScale() : Vec2{1, 1};
        // World scale 3 under a parent scale of 2 gives local 1.5. An axis where the parent's
        // scale is 0 takes the world value as it is, avoiding a division by zero.
        transform_.setLocalScale({ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y});
    }
    if (Engine* e = Engine::current()) e->notifyParentChanged(*this);
    // Hooks run last, once the object has its new parent and pose, and only if the effective state
    // differs from before the move.
    if (wasActive != activeInHierarchy()) refreshActivation();
}

void GameObject::dontDestroyOnLoad() {
    Engine* e = Engine::current();
    if (!e) return;
    // The whole tree moves, even when the call is made on a descendant.
    GameObject* r = root();
    if (r->scene_ == &e->persistentScene()) return;
    std::unique_ptr<GameObject> self = r->detach();
    if (self) e->persistentScene().adoptRoot(std::move(self));
}

Component* GameObject::attach(std::unique_ptr<Component> c, bool announce) {
    // The owner is bound before onAttached runs. Activation is not done here; addComponent<T>()
    // does it after this returns.
    c->bindOwner(this);
    structureChanged();
    components_.push_back(std::move(c));
    if (announce) components_.back()->onAttached();
    return components_.back().get();
}

void GameObject::removeComponentNow(Component* c) {
    auto it = std::find_if(components_.begin(), components_.end(), [c](auto& p) { return p.get() == c; });
    if (it == components_.end()) return;
    // Held outside the list while it is destroyed, so its destructor no longer finds the component
    // among components_.
    std::unique_ptr<Component> keep = std::move(*it);
    components_.erase(it);
    structureChanged();
    keep.reset();
}

// Flags the whole subtree as dead for token holders but frees nothing; the memory goes with the
// owning pointers.
void GameObject::markDestroyed() {
    structureChanged();
    life_->alive = false;
    for (auto& c : children_)
        c->markDestroyed();
}

} // namespace eng

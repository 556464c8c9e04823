/*
 * Keeps a scene's root objects in an owning vector and moves them in and out of it. A new object
 * goes either to its parent or to the roots, and the destructor destroys the roots that remain.
 */
#include "Scene.h"

#include <algorithm>

namespace eng {

Scene::~Scene() { destroyAll(); }

GameObject* Scene::createObject(std::string name, GameObject* parent) {
    auto o = std::make_unique<GameObject>(std::move(name));
    GameObject* raw = o.get();
    if (parent)
        parent->adopt(std::move(o));
    else
        adoptRoot(std::move(o));
    return raw;
}

GameObject* Scene::find(std::string_view path) const { return findByPath(roots_, path); }

// An index at or past the end appends, so the SIZE_MAX default puts the object last.
void Scene::adoptRoot(std::unique_ptr<GameObject> o, size_t index) {
    o->parent_ = nullptr;
    o->updateActiveInHierarchy();
    o->setSceneRecursive(this);
    if (index >= roots_.size())
        roots_.push_back(std::move(o));
    else
        roots_.insert(roots_.begin() + static_cast<long>(index), std::move(o));
}

std::unique_ptr<GameObject> Scene::releaseRoot(GameObject* o) {
    auto it = std::find_if(roots_.begin(), roots_.end(), [o](auto& p) { return p.get() == o; });
    if (it == roots_.end()) return nullptr;
    std::unique_ptr<GameObject> keep = std::move(*it);
    roots_.erase(it);
    GameObject::structureChanged();
    return keep;
}

void Scene::destroyAll() {
    // Each root leaves the vector before it is marked destroyed, and roots_ is read afresh on
    // every turn, so no iterator is held across the call.
    while (!roots_.empty()) {
        std::unique_ptr<GameObject> r = std::move(roots_.back());
        roots_.pop_back();
        r->markDestroyed();
    }
}

} // namespace eng

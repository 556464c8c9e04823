#pragma once
// A scene owns its root objects; the engine has the active scene and the root of surviving objects.
#include "GameObject.h"

#include <memory>
#include <string>
#include <vector>

namespace eng {

class Scene {
  public:
    explicit Scene(std::string name, int buildIndex = -1) : name_(std::move(name)), buildIndex_(buildIndex) {}
    ~Scene();

    const std::string& name() const { return name_; }
    int buildIndex() const { return buildIndex_; }
    const std::string& file() const { return file_; }
    void setFile(std::string f) { file_ = std::move(f); }

    // Creates an empty active root object (its hooks run when components are added).
    GameObject* createObject(std::string name, GameObject* parent = nullptr);
    const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }
    // Object by path from a root ("Char/Bow/HandLeft/Hand"); nullptr when absent.
    GameObject* find(std::string_view path) const;

  private:
    // Engine internals.
    friend class GameObject;
    friend class Engine;
    friend struct Loader::Access;
    void adoptRoot(std::unique_ptr<GameObject> o, size_t index = SIZE_MAX);
    std::unique_ptr<GameObject> releaseRoot(GameObject* o);
    void destroyAll();

    std::string name_;
    int buildIndex_;
    std::string file_;
    std::vector<std::unique_ptr<GameObject>> roots_;
};

} // namespace eng

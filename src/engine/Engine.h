#pragma once
// The runtime: scenes, the frame loop, time, destruction, routines, delayed calls and subsystems.
#include "GameObject.h"
#include "PerEngine.h"
#include "Scene.h"
#include "Time.h"

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace eng {

class TemplateRef;

// A piece of the engine that hooks into the frame (physics, input devices, drawing, audio).
class Subsystem {
  public:
    virtual ~Subsystem() = default;
    virtual void fixedStep(float dt) {}        // one physics step of the frame
    virtual void sampleInput() {}              // before frame steps
    virtual void endFrame() {}                 // after deferred destructions (drawing)
    virtual void parentChanged(GameObject&) {} // an object moved in the hierarchy
    virtual void sceneWillUnload(Scene&) {}
    // The new active scene is in place (its seed drawn, before its objects' hooks run).
    virtual void sceneLoaded(Scene&) {}
};

struct EngineOptions {
    bool headless = true;
    std::string assetsDir; // default: <source>/assets
    float fixedFrameTime = 1.0f / 60.0f;
    // Where the engine's settings and data folder start. Unset: those of the engine running on this
    // thread when this one is made (so an engine made inside a run, like a level check's, plays
    // with the run's), else empty settings and the default data folder.
    std::optional<nlohmann::json> settings;
    std::optional<std::string> dataDir;
    // The preference store keeps its values in memory, no file (engines made by the thousand to
    // search a level).
    bool prefsInMemory = false;
};

struct SceneEntry {
    std::string name;
    std::string file; // relative to assets/scenes
};

class Engine {
  public:
    explicit Engine(EngineOptions opts = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine running on this thread: the one whose frame, load or call is in progress, else the
    // most recently constructed one still alive on this thread.
    static Engine& get();
    static Engine* current();
    // What this engine holds in each `PerEngine` slot.
    EngineLocals& locals() { return locals_; }

    const EngineOptions& options() const { return opts_; }
    const std::string& assetsDir() const { return opts_.assetsDir; }
    TimeState time;

    // --- scenes
    void loadBuildList(const std::string& file); // assets/build.json
    void setBuildList(std::vector<SceneEntry> list) { build_ = std::move(list); }
    const std::vector<SceneEntry>& buildList() const { return build_; }
    int sceneIndex(std::string_view name) const; // -1 when not in the build list
    // Requests a load; it takes effect at the start of the next frame (a scene whose data turns out bad
    // then is logged and the current scene stays).
    void loadScene(std::string_view nameOrFile);
    void loadScene(int buildIndex);
    // Background load: the scene is read at the next frame start and applied at the one after. A load
    // that cannot start, fails to read, or is superseded by another completes as cancelled.
    std::shared_ptr<AsyncOperation> loadSceneAsync(std::string_view nameOrFile);
    // Loads at once (start-up and tests); throws DataError on bad data.
    void loadSceneNow(std::string_view nameOrFile);
    Scene& activeScene() { return *active_; }
    Scene& persistentScene() { return *persistent_; }
    bool hasPendingLoad() const { return !pendingLoad_.empty(); }
    // The random seed the active scene's load set: a scene starts its random stream afresh, the first
    // load from the seed in effect, each later one from the seed before it, so a fresh engine seeded
    // with this value and loading the same scene draws the same numbers.
    uint64_t sceneSeed() const { return sceneSeed_; }
    // Objects made by this engine so far (scene builds, templates, created objects).
    long long objectsCreated() const { return objectsCreated_; }
    void countObjectCreated() { ++objectsCreated_; }

    // --- objects
    // Builds a template in full and attaches it (hooks run as for any new object); with bad template
    // data nothing is attached, one line is logged and the result is nullptr.
    GameObject* instantiate(const TemplateRef& t, Vec2 position = {}, float rotation = 0,
                            GameObject* parent = nullptr);
    // Creates an empty active object in the active scene.
    GameObject* createObject(std::string name, GameObject* parent = nullptr);
    // Deferred to the end of the frame, or after `delay` seconds of game time.
    void destroy(GameObject* o, float delay = 0);
    void destroy(Component* c, float delay = 0);
    GameObject* find(std::string_view path) const;
    template <class T>
    T* findObjectOfType() const;
    template <class T>
    std::vector<T*> findObjectsOfType() const;
    // Every object of both scenes in hierarchy order (surviving roots first).
    template <class F>
    void forEachObject(F&& f, bool activeOnly) const;

    // --- frame
    // Runs one frame with the given unscaled frame time.
    void step(float unscaledDt);
    // Runs n frames at the fixed headless frame time.
    void runFrames(int n);
    void runSeconds(double s);
    void setApplicationPaused(bool paused);

    // --- subsystems
    void addSubsystem(std::unique_ptr<Subsystem> s);
    template <class T>
    T* subsystem() const;
    using SubsystemFactory = std::function<std::unique_ptr<Subsystem>(Engine&)>;
    // Subsystems created for every engine, lowest order first (physics 10, input 20, audio 30, drawing 90).
    static void registerSubsystemFactory(int order, SubsystemFactory f);

    // --- what a headless run reports at the end, by key ("game")
    using ResultProvider = std::function<bool(Engine&, nlohmann::json& out)>;
    static void registerResultProvider(std::string key, ResultProvider p);
    nlohmann::json result() const;

  private:
    // Engine internals used by objects and components.
    friend class Component;
    friend class GameObject;
    void scheduleStart(Component* c);
    void notifyParentChanged(GameObject& o);
    void addRoutine(Component* owner, std::coroutine_handle<Routine::promise_type> h);
    void abandonRoutines(const Component* owner);
    void addInvoke(Component* owner, std::string name, float delay, std::function<void()> fn);
    void cancelInvokes(const Component* owner, const std::string& name);
    bool hasInvoke(const Component* owner, const std::string& name) const;
    void requestRemoveComponent(Component* c);

    struct RoutineEntry {
        Ref<Component> owner;
        const Component* ownerRaw;
        std::coroutine_handle<Routine::promise_type> h;
        bool abandoned = false;
        bool running = false;
    };
    struct InvokeEntry {
        Ref<Component> owner;
        const Component* ownerRaw;
        std::string name;
        double at;
        long long seq;
        std::function<void()> fn;
    };
    struct TimedDestroy {
        Ref<GameObject> object;
        Ref<Component> component;
        double at;
    };
    struct PendingLoad {
        std::string target;
        std::shared_ptr<class SceneLoadOperation> op;
    };

    // Disable and destroy hooks through a subtree (children after their parent).
    static void runDestroyHooks(GameObject* o);
    void applyPendingLoad();
    void replaceScene(std::unique_ptr<Scene> s);
    void runStarts();
    void runRoutines();
    void runInvokes();
    void runTimedDestroys();
    void flushDestroys();
    void resumeRoutine(RoutineEntry& e);
    std::unique_ptr<Scene> readScene(std::string_view nameOrFile);
    void collectComponents(std::vector<Component*>& out) const;

    EngineLocals locals_; // first member: destroyed last
    EngineOptions opts_;
    std::vector<SceneEntry> build_;
    std::unique_ptr<Scene> active_;
    std::unique_ptr<Scene> persistent_;
    std::vector<PendingLoad> pendingLoad_;
    std::vector<std::unique_ptr<Subsystem>> subsystems_;
    std::vector<Ref<Component>> toStart_;
    std::vector<std::unique_ptr<RoutineEntry>> routines_;
    std::vector<InvokeEntry> invokes_;
    long long invokeSeq_ = 0;
    std::vector<TimedDestroy> timedDestroys_;
    std::vector<Ref<GameObject>> destroyQueue_;
    std::vector<Ref<Component>> removeQueue_;
    double physicsAccumulator_ = 0;
    std::vector<Component*> scratch_;
    std::vector<Component*> updaters_, lateUpdaters_; // started components with frame hooks, in order
    unsigned long long listsVersion_ = ~0ull;         // GameObject::structureVersion() they were drawn at
    unsigned sceneGeneration_ = 0;                    // bumped by every scene switch
    uint64_t sceneSeed_ = 0;
    long long sceneLoads_ = 0;
    long long objectsCreated_ = 0;
    bool inStep_ = false;
};

// Makes an engine the running one on this thread for a scope, whatever leaves it. The engine sets
// itself for its own frames, loads and calls; code that drives an engine from outside (feeding it
// input between frames, reading its state) opens one of these when more than one engine is alive.
class EngineScope {
  public:
    explicit EngineScope(Engine& e);
    ~EngineScope();
    EngineScope(const EngineScope&) = delete;
    EngineScope& operator=(const EngineScope&) = delete;

  private:
    Engine* saved_;
};

// Shortcuts on the running engine.
GameObject* instantiate(const TemplateRef& t, Vec2 position = {}, float rotation = 0,
                        GameObject* parent = nullptr);
void destroy(GameObject* o, float delay = 0);
void destroy(Component* c, float delay = 0);
template <class T>
T* findObjectOfType() {
    return Engine::get().findObjectOfType<T>();
}
template <class T>
std::vector<T*> findObjectsOfType() {
    return Engine::get().findObjectsOfType<T>();
}

template <class F>
void Engine::forEachObject(F&& f, bool activeOnly) const {
    auto visit = [&](auto& self, GameObject* o) -> bool {
        if (activeOnly && !o->activeSelf()) return true;
        if (!f(o)) return false;
        for (size_t i = 0; i < o->childCount(); ++i)
            if (!self(self, o->child(i))) return false;
        return true;
    };
    for (auto* s : {persistent_.get(), active_.get()})
        for (size_t i = 0; i < s->roots().size(); ++i)
            if (!visit(visit, s->roots()[i].get())) return;
}

template <class T>
T* Engine::findObjectOfType() const {
    T* found = nullptr;
    forEachObject(
        [&](GameObject* o) {
            found = o->getComponent<T>();
            return found == nullptr;
        },
        true);
    return found;
}

template <class T>
std::vector<T*> Engine::findObjectsOfType() const {
    std::vector<T*> out;
    forEachObject(
        [&](GameObject* o) {
            for (auto* t : o->getComponents<T>())
                out.push_back(t);
            return true;
        },
        true);
    return out;
}

template <class T>
T* Engine::subsystem() const {
    for (auto& s : subsystems_)
        if (auto* t = dynamic_cast<T*>(s.get())) return t;
    return nullptr;
}

} // namespace eng

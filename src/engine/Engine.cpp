/*
 * Runs the game one frame at a time: step() advances the clocks, applies a requested scene switch,
 * starts new components, runs physics and the update hooks, then frees what was destroyed. Scene
 * loads and destructions are mostly queued by hooks and carried out at fixed points of the frame,
 * so the lists being walked stay valid. Calls find their engine through a per-thread current
 * pointer, which EngineScope sets and restores. Components and objects are held across hooks as
 * Ref handles that are tested again before use, while the frame lists hold plain pointers guarded
 * by a scene generation counter.
 */
#include "Engine.h"
#include "base/Assets.h"

#include "DataLoader.h"
#include "Log.h"
#include "Platform.h"
#include "Random.h"
#include "Settings.h"
#include "io/Input.h"
#include "io/PrefsStore.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <nlohmann/json.hpp>

namespace eng {

namespace {
// Per thread: two engines on two threads never see each other.
thread_local Engine* g_current = nullptr;
// Engines of this thread, oldest first. An engine held in a static outlives its thread's storage (it
// is destroyed after the thread's own objects at exit): it then has nothing to leave.
struct AliveEngines {
    std::vector<Engine*> list;
    bool ended = false;
    ~AliveEngines() { ended = true; }
};
thread_local AliveEngines g_alive;

using CurrentEngine = EngineScope;

// Built on the first call, so a registration made while other files' statics are being initialised
// finds a live list, whatever the initialisation order.
std::vector<std::pair<int, Engine::SubsystemFactory>>& factories() {
    static std::vector<std::pair<int, Engine::SubsystemFactory>> f;
    return f;
}
std::map<std::string, Engine::ResultProvider>& resultProviders() {
    static std::map<std::string, Engine::ResultProvider> p;
    return p;
}

// The size test comes first because the subtraction is unsigned and would wrap for a text shorter
// than the suffix.
bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}
} // namespace

// A background scene load: read on the first frame after the request, applied on the next.
class SceneLoadOperation : public AsyncOperation {
  public:
    bool isDone() const override { return done; }
    bool isCancelled() const override { return cancelled; }
    // 0 while waiting to be read, 0.9 while the built scene waits for its switch, 1 once finished.
    // A cancelled load reports 1 too, so tell the two apart with isCancelled().
    float progress() const override { return done ? 1.0f : (scene ? 0.9f : 0.0f); }
    // Ends without a switch (superseded, or the scene could not be read).
    void finishCancelled() {
        scene.reset();
        done = cancelled = true;
    }
    // Filled by the first applyPendingLoad() pass that reaches this request. Being non-null is
    // what tells the next pass to switch instead of reading.
    std::unique_ptr<Scene> scene;
    bool done = false;
    bool cancelled = false;
};

// Disable and destroy hooks through a subtree (children after their parent). Hooks may move
// objects in or out of the lists: what was there when the hooks began gets them, each once.
void Engine::runDestroyHooks(GameObject* o) {
    // Walks by index and asks for the size on each turn, since a hook that adds a component can
    // reallocate the list.
    for (size_t i = 0; i < o->components().size(); ++i)
        o->components()[i]->destroyNow();
    // Taken after this object's own hooks and before those of its children. A child that is gone
    // by its turn gives a null get() and is skipped.
    std::vector<Ref<GameObject>> children;
    children.reserve(o->childCount());
    for (size_t i = 0; i < o->childCount(); ++i)
        children.emplace_back(o->child(i));
    for (auto& c : children)
        if (GameObject* g = c.get()) runDestroyHooks(g);
}

namespace {
// The roots of a scene as they stand now: a hook that moves one (to the surviving scene, under
// another object) shifts the list, so the hooks walk this copy instead.
std::vector<Ref<GameObject>> rootsOf(const Scene& s) {
    std::vector<Ref<GameObject>> out;
    out.reserve(s.roots().size());
    for (auto& r : s.roots())
        out.emplace_back(r.get());
    return out;
}
} // namespace


// ---------------------------------------------------------------- time shortcuts

namespace Time {
float deltaTime() { return Engine::get().time.deltaTime; }
float unscaledDeltaTime() { return Engine::get().time.unscaledDeltaTime; }
double time() { return Engine::get().time.time; }
double unscaledTime() { return Engine::get().time.unscaledTime; }
double timeSinceLevelLoad() { return Engine::get().time.levelTime; }
float timeScale() { return Engine::get().time.timeScale; }
// A negative scale becomes 0, which stops game time while unscaled time goes on.
void setTimeScale(float s) { Engine::get().time.timeScale = s < 0 ? 0 : s; }
float fixedDeltaTime() { return Engine::get().time.fixedDeltaTime; }
long long frameCount() { return Engine::get().time.frameCount; }
int targetFrameRate() { return Engine::get().time.targetFrameRate; }
void setTargetFrameRate(int fps) { Engine::get().time.targetFrameRate = fps; }
} // namespace Time

// ---------------------------------------------------------------- routines

void Routine::promise_type::unhandled_exception() {
    failed = true;
    try {
        // Rethrows the exception being handled so that the handlers below can sort it by type.
        // They log and swallow it, so one failing routine does not end the frame that resumed it.
        throw;
    } catch (const std::exception& e) {
        log::error(std::string("routine failed: ") + e.what());
    } catch (...) {
        log::error("routine failed");
    }
}

// Records the first frame in which runRoutines() may resume the routine: one that waits during
// frame 10 is ready from frame 11.
Routine::promise_type::Awaiter Routine::promise_type::await_transform(NextFrame) {
    RoutineWait w;
    w.kind = RoutineWait::Kind::Frame;
    w.frame = Engine::get().time.frameCount + 1;
    return {this, std::move(w)};
}
// The due time is in scaled game time: 0.5 seconds asked for at time 2.0 is due at 2.5, and does
// not come while the time scale is 0. The frame bound makes even a wait of 0 seconds last until
// the next frame.
Routine::promise_type::Awaiter Routine::promise_type::await_transform(WaitSeconds s) {
    RoutineWait w;
    w.kind = RoutineWait::Kind::Seconds;
    w.at = Engine::get().time.time + s.seconds;
    w.frame = Engine::get().time.frameCount + 1;
    return {this, std::move(w)};
}
// The predicate is not tried here; runRoutines() first calls it in the next frame.
Routine::promise_type::Awaiter Routine::promise_type::await_transform(WaitUntil u) {
    RoutineWait w;
    w.kind = RoutineWait::Kind::Until;
    w.predicate = std::move(u.predicate);
    w.frame = Engine::get().time.frameCount + 1;
    return {this, std::move(w)};
}

// ---------------------------------------------------------------- engine

Engine::Engine(EngineOptions opts) : opts_(std::move(opts)) {
    if (opts_.assetsDir.empty()) opts_.assetsDir = quiver::assetsDir();
    // What the options leave unset is copied from the engine that is current now, before this one
    // takes its place below. After the switch, the same getters would answer for the new engine.
    Engine* maker = g_current;
    std::optional<nlohmann::json> settings = opts_.settings;
    std::optional<std::string> dataDir = opts_.dataDir;
    if (maker && (!settings || !dataDir)) {
        EngineScope scope(*maker);
        if (!settings) settings = Settings::get().root();
        if (!dataDir) dataDir = platform::dataDirSetting();
    }
    // Registered and made current before the settings, scenes and subsystems are set up, because
    // that code may reach for Engine::get().
    g_alive.list.push_back(this);
    g_current = this;
    if (settings) Settings::get().mergeJson(*settings);
    if (dataDir && !dataDir->empty()) platform::setDataDir(*dataDir);
    if (opts_.prefsInMemory) PrefsStore::global().keepInMemory();
    active_ = std::make_unique<Scene>("Untitled", -1);
    persistent_ = std::make_unique<Scene>("DontDestroyOnLoad", -1);
    // Sorts a copy, leaving the shared list in registration order. The sort is stable, so
    // factories of equal order run in the order they were registered, and a factory that returns
    // null adds no subsystem to this engine.
    auto f = factories();
    std::stable_sort(f.begin(), f.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& [order, make] : f)
        if (auto s = make(*this)) subsystems_.push_back(std::move(s));
}

// Teardown order matters: destroy hooks run first, while both scenes, the subsystems and the
// per-engine slots still exist. Then go the objects, routines, delayed calls, scenes and
// subsystems, and the slots last. The engine makes itself current so that calls from those hooks
// and destructors land here.
Engine::~Engine() {
    g_current = this;
    for (auto* s : {active_.get(), persistent_.get()}) {
        for (auto& r : rootsOf(*s))
            if (GameObject* o = r.get()) runDestroyHooks(o);
        s->destroyAll();
    }
    // A coroutine handle does not own its frame, so clearing the list alone would leak every
    // suspended routine.
    for (auto& r : routines_)
        if (r->h) r->h.destroy();
    routines_.clear();
    invokes_.clear();
    active_.reset();
    persistent_.reset();
    subsystems_.clear();
    locals_.clear();
    // The thread's list has already been destroyed, so it must not be searched or changed.
    if (g_alive.ended) {
        g_current = nullptr;
        return;
    }
    std::erase(g_alive.list, this);
    // Another engine made on this thread becomes the running one.
    g_current = g_alive.list.empty() ? nullptr : g_alive.list.back();
}

// Throws when the thread has no engine; current() returns null instead.
Engine& Engine::get() {
    if (!g_current) throw std::logic_error("no engine is running");
    return *g_current;
}
Engine* Engine::current() { return g_current; }

EngineScope::EngineScope(Engine& e) : saved_(g_current) { g_current = &e; }
EngineScope::~EngineScope() {
    // The saved engine may have been destroyed inside the scope.
    if (g_alive.ended) return;
    // Restores the saved engine only if it is still listed; otherwise the newest living engine
    // takes over, or none.
    const std::vector<Engine*>& alive = g_alive.list;
    g_current = std::find(alive.begin(), alive.end(), saved_) != alive.end() ? saved_
                : alive.empty()                                         ? nullptr
                                                                        : alive.back();
}

EngineLocals& currentLocals() { return Engine::get().locals(); }

size_t newEngineSlot() {
    // Atomic because slot numbers are shared by all threads, while each engine keeps its own
    // values for them.
    static std::atomic<size_t> next{0};
    return next++;
}

// Only engines constructed after this call get the subsystem.
void Engine::registerSubsystemFactory(int order, SubsystemFactory f) {
    factories().emplace_back(order, std::move(f));
}
// Registering a key again replaces its earlier provider.
void Engine::registerResultProvider(std::string key, ResultProvider p) {
    resultProviders()[key] = std::move(p);
}

// Appends after the subsystems already present, with no order number, so it is called last in each
// phase of the frame.
void Engine::addSubsystem(std::unique_ptr<Subsystem> s) { subsystems_.push_back(std::move(s)); }

// ---------------------------------------------------------------- scenes

void Engine::loadBuildList(const std::string& file) {
    nlohmann::json doc = Loader::readJsonFile(file);
    LoadContext ctx;
    ctx.file = file;
    // Takes either a bare array or an object holding it under "scenes".
    const nlohmann::json* list = doc.is_object() && doc.contains("scenes") ? &doc["scenes"] : &doc;
    if (!list->is_array()) ctx.fail("expected a list of scenes");
    build_.clear();
    for (auto& e : *list) {
        SceneEntry s;
        // A plain text gives both parts: "intro" becomes the name intro and the file intro.json.
        // The object form does the same unless it has its own "file".
        if (e.is_string()) {
            s.name = e.get<std::string>();
            s.file = s.name + ".json";
        } else if (e.is_object() && e.contains("name") && e["name"].is_string()) {
            s.name = e["name"].get<std::string>();
            s.file = s.name + ".json";
            if (e.contains("file")) {
                if (!e["file"].is_string() || e["file"].get<std::string>().empty())
                    ctx.fail("a scene entry's \"file\" is a file name: " + jsonfile::quote(e));
                s.file = e["file"].get<std::string>();
            }
        } else {
            ctx.fail("a scene entry needs a name: " + jsonfile::quote(e));
        }
        if (!Resources::isAssetName(s.file)) ctx.fail("scene file " + Resources::refusedName(s.file));
        build_.push_back(std::move(s));
    }
}

// With duplicate names the first entry wins; names are compared exactly.
int Engine::sceneIndex(std::string_view name) const {
    for (size_t i = 0; i < build_.size(); ++i)
        if (build_[i].name == name) return static_cast<int>(i);
    return -1;
}

// Resolves the target in two steps: first as a name in the build list, then, if it ends in .json,
// as a file. Anything else throws DataError. Nothing in the engine changes here, so a failed read
// leaves the running scene as it was.
std::unique_ptr<Scene> Engine::readScene(std::string_view target) {
    std::string file, name;
    int index = -1;
    int byName = sceneIndex(target);
    if (byName >= 0) {
        index = byName;
        name = build_[static_cast<size_t>(index)].name;
        const std::string& entry = build_[static_cast<size_t>(index)].file;
        // Checked again here because setBuildList() stores entries without the test that
        // loadBuildList() makes.
        if (!Resources::isAssetName(entry)) throw DataError("scene file " + Resources::refusedName(entry));
        file = opts_.assetsDir + "/scenes/" + entry;
    } else if (endsWith(target, ".json")) {
        file = std::string(target);
        // The path is tried as given first, and under the scenes folder only if that file does not
        // exist.
        if (!jsonfile::exists(file) && jsonfile::exists(opts_.assetsDir + "/scenes/" + file))
            file = opts_.assetsDir + "/scenes/" + file;
        // Opening by file still picks up the name and index of a listed scene. Only the last path
        // part is compared, so "tmp/intro.json" matches an entry whose file is "intro.json"; if
        // several match, the last one counts.
        std::string stem = std::filesystem::path(file).filename().string();
        for (size_t i = 0; i < build_.size(); ++i)
            if (build_[i].file == stem) index = static_cast<int>(i), name = build_[i].name;
    } else {
        throw DataError("scene \"" + std::string(target) + "\" is not in the build list");
    }
    nlohmann::json doc = Loader::readJsonFile(file);
    if (doc.is_object()) {
        LoadContext ctx;
        ctx.file = file;
        Loader::checkSceneHeader(doc, ctx);
        // The build list's name goes first, then the document's own, then the file name without
        // its extension. The header check above is what makes the typed reads here valid.
        if (name.empty()) name = doc.contains("name") ? doc["name"].get<std::string>() : std::filesystem::path(file).stem().string();
        if (index < 0 && doc.contains("buildIndex")) index = doc["buildIndex"].get<int>();
    }
    return Loader::buildScene(doc, file, name, index);
}

namespace {
// splitmix64: a well-spread next seed from the last one.
uint64_t nextSceneSeed(uint64_t s) {
    // Adding the constant before mixing keeps a seed of 0 from staying 0. Each step is reversible,
    // so different seeds give different successors.
    uint64_t z = s + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// Looks in the same places as readScene() but does not open the file. A request can therefore pass
// here and still fail on its data at the next frame start.
bool knownScene(const Engine& e, std::string_view target) {
    if (e.sceneIndex(target) >= 0) return true;
    if (!endsWith(target, ".json")) return false;
    return jsonfile::exists(std::string(target)) || jsonfile::exists(e.assetsDir() + "/scenes/" + std::string(target));
}
} // namespace

void Engine::loadScene(std::string_view nameOrFile) {
    if (!knownScene(*this, nameOrFile)) {
        log::error("loadScene: scene \"" + std::string(nameOrFile) + "\" is not in the build list");
        return;
    }
    // A null operation marks a plain request, which is read and applied in the same pass.
    pendingLoad_.push_back({std::string(nameOrFile), nullptr});
}

void Engine::loadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= static_cast<int>(build_.size())) {
        log::error("loadScene: no scene at build position " + std::to_string(buildIndex));
        return;
    }
    loadScene(build_[static_cast<size_t>(buildIndex)].name);
}

std::shared_ptr<AsyncOperation> Engine::loadSceneAsync(std::string_view nameOrFile) {
    auto op = std::make_shared<SceneLoadOperation>();
    if (!knownScene(*this, nameOrFile)) {
        log::error("loadSceneAsync: scene \"" + std::string(nameOrFile) + "\" is not in the build list");
        op->finishCancelled(); // a waiting routine resumes and sees it cancelled
        return op;
    }
    // The queue and the caller share the operation, so the caller can poll it, and it stays valid
    // after the request has left the queue.
    pendingLoad_.push_back({std::string(nameOrFile), op});
    return op;
}

// The new scene is fully built before replaceScene() touches the old one, so a DataError leaves
// the current scene running.
void Engine::loadSceneNow(std::string_view nameOrFile) {
    CurrentEngine current(*this);
    replaceScene(readScene(nameOrFile));
}

// Handles the front request only. A background load takes two passes: asked for in frame 5, it is
// read at the start of frame 6 and switched to at the start of frame 7. A plain load asked for in
// frame 5 is read and switched to in frame 6.
void Engine::applyPendingLoad() {
    if (pendingLoad_.empty()) return;
    PendingLoad& p = pendingLoad_.front();
    if (p.op && !p.op->scene) {
        try {
            p.op->scene = readScene(p.target); // read this frame, switch on the next
        } catch (const DataError& e) {
            log::error(std::string("loadSceneAsync: ") + e.what());
            p.op->finishCancelled();
            pendingLoad_.erase(pendingLoad_.begin());
        }
        return;
    }
    // Moved out before the erase, because p refers into the vector and would dangle.
    PendingLoad load = std::move(p);
    pendingLoad_.erase(pendingLoad_.begin());
    std::unique_ptr<Scene> next;
    if (load.op) {
        next = std::move(load.op->scene);
    } else {
        try {
            next = readScene(load.target);
        } catch (const DataError& e) {
            // Bad data met mid-game: the current scene stays.
            log::error(std::string("loadScene: ") + e.what());
        }
    }
    if (next) replaceScene(std::move(next));
    if (load.op) load.op->done = true;
    // A load supersedes the requests made in the frame before it; their waiters resume, cancelled.
    for (auto& rest : pendingLoad_)
        if (rest.op) rest.op->finishCancelled();
    pendingLoad_.clear();
}

void Engine::replaceScene(std::unique_ptr<Scene> s) {
    // Raised first so that the loops in step() notice the switch and stop before touching a
    // component pointer of the old scene.
    ++sceneGeneration_;
    // Subsystems are told while the old scene is still whole, before its destroy hooks run.
    for (auto& sub : subsystems_)
        sub->sceneWillUnload(*active_);
    for (auto& r : rootsOf(*active_))
        if (GameObject* o = r.get()) runDestroyHooks(o);
    // Frees what is left after all hooks have run. An object that a hook moved to the persistent
    // scene is no longer among these roots and survives.
    active_->destroyAll();
    active_ = std::move(s);
    time.levelLoadTime = time.time;
    // The scene starts as it would on a fresh engine: its own seed, its own clock (a load inside a
    // frame counts that frame, as a fresh engine's first frame does), no physics time owed, and no
    // press or held key carried over from the scene before (queued events stay: they are its first).
    sceneSeed_ = sceneLoads_++ == 0 ? Random::currentSeed() : nextSceneSeed(Random::currentSeed());
    // The seed is set before the subsystems and object hooks below run, so their first random
    // draws already come from the new stream.
    Random::seed(sceneSeed_);
    // step() has already added this frame's delta to the old level time, so the same delta is put
    // back here. Outside a frame the clock starts at 0.
    time.levelTime = inStep_ ? static_cast<double>(time.deltaTime) : 0.0;
    physicsAccumulator_ = 0;
    Input::sceneSwitched();
    // Subsystems come before the objects, so that hooks run by the activation below find them
    // already set up for this scene.
    for (auto& sub : subsystems_)
        sub->sceneLoaded(*active_);
    for (auto& r : rootsOf(*active_))
        if (GameObject* o = r.get(); o && o->activeSelf()) o->refreshActivation();
}

// ---------------------------------------------------------------- objects

GameObject* Engine::createObject(std::string name, GameObject* parent) {
    CurrentEngine current(*this);
    return active_->createObject(std::move(name), parent);
}

GameObject* Engine::instantiate(const TemplateRef& t, Vec2 position, float rotation, GameObject* parent) {
    if (!t.valid()) {
        log::error("instantiate: empty template reference");
        return nullptr;
    }
    CurrentEngine current(*this);
    // A child is built in its parent's scene, so an object made under a persistent parent persists
    // too. Without a parent, or with one that is in no scene, the active scene is used.
    Scene& scene = parent && parent->scene() ? *parent->scene() : *active_;
    GameObject* o = nullptr;
    try {
        o = Loader::buildTree(t.data()->root, t.data()->file, scene, parent);
    } catch (const DataError& e) {
        log::error(std::string("instantiate: ") + e.what());
        return nullptr;
    }
    // Placed before activation, so that hooks run by refreshActivation() see the final position
    // and rotation.
    o->transform().setPosition(position);
    o->transform().setRotation(rotation);
    if (o->activeInHierarchy()) o->refreshActivation();
    return o;
}

void Engine::destroy(GameObject* o, float delay) {
    if (!o || o->isDestroyed()) return;
    if (delay > 0) {
        // The object is not marked as pending yet, so an immediate destroy can still overtake the
        // timed one. The Ref then reads null and runTimedDestroys() drops the entry.
        timedDestroys_.push_back({Ref<GameObject>(o), {}, time.time + delay});
        return;
    }
    if (o->pendingDestroy()) return;
    // The mark keeps an object from being queued twice.
    o->setPendingDestroy();
    destroyQueue_.emplace_back(o);
}

void Engine::destroy(Component* c, float delay) {
    if (!c || c->isRemoved()) return;
    if (delay > 0) {
        timedDestroys_.push_back({{}, Ref<Component>(c), time.time + delay});
        return;
    }
    // Repeated requests may queue the same component more than once; flushDestroys() skips those
    // already removed.
    requestRemoveComponent(c);
}

void Engine::requestRemoveComponent(Component* c) { removeQueue_.emplace_back(c); }

// Persistent objects hide active-scene objects with the same path.
GameObject* Engine::find(std::string_view path) const {
    if (auto* o = persistent_->find(path)) return o;
    return active_->find(path);
}

// ---------------------------------------------------------------- frame

void Engine::scheduleStart(Component* c) { toStart_.emplace_back(c); }

void Engine::notifyParentChanged(GameObject& o) {
    for (auto& s : subsystems_)
        s->parentChanged(o);
}

void Engine::runStarts() {
    // Swapped out first, so a component queued by another's start is not added to the list being
    // walked; it starts in the next frame.
    std::vector<Ref<Component>> batch;
    batch.swap(toStart_);
    // One disabled since it was queued is queued again when it is next enabled.
    for (auto& r : batch)
        if (Component* c = r.get(); c && !c->hasStarted() && c->isActiveAndEnabled()) c->runStart();
}

// Skips inactive objects together with everything below them. The pointers are plain, so a caller
// that runs hooks must wrap them in Refs first.
void Engine::collectComponents(std::vector<Component*>& out) const {
    out.clear();
    forEachObject(
        [&](GameObject* o) {
            for (auto& c : o->components())
                out.push_back(c.get());
            return true;
        },
        true);
}

// The order within a frame is a contract for game code: scene switch, starts, physics, input,
// updates, routines, delayed calls, timed destroys, late updates, frees, then endFrame.
void Engine::step(float unscaledDt) {
    CurrentEngine current(*this);
    time.frameCount++;
    time.unscaledDeltaTime = unscaledDt;
    // The cap applies before the scale. With a maximum of 0.1, a hitch of 0.5 seconds at scale 2
    // advances game time by 0.2, while unscaled time gets the full 0.5.
    time.deltaTime = std::min(unscaledDt, time.maximumDeltaTime) * time.timeScale;
    time.time += time.deltaTime;
    time.levelTime += time.deltaTime;
    time.unscaledTime += unscaledDt;
    // Clears the flag on every way out, an exception included; replaceScene() reads it to set the
    // level clock.
    struct InStep {
        bool& flag;
        ~InStep() { flag = false; }
    } inStep{inStep_ = true};

    // Goes before the starts, so components that a new scene's activation queues are started in
    // this same frame.
    applyPendingLoad();
    runStarts();

    // Physics runs in equal steps and carries the remainder over. With a fixed step of 0.02 and
    // frames of 0.0167, the first frame runs none, and the second holds 0.0333, runs one and keeps
    // 0.0133. The small tolerance keeps rounding from delaying a step that is just due.
    physicsAccumulator_ += time.deltaTime;
    int steps = 0;
    while (physicsAccumulator_ >= time.fixedDeltaTime - 1e-7 && steps < 8) {
        for (auto& s : subsystems_)
            s->fixedStep(time.fixedDeltaTime);
        physicsAccumulator_ -= time.fixedDeltaTime;
        ++steps;
    }
    if (steps == 8) physicsAccumulator_ = 0; // far behind: drop time rather than spiral

    // After physics and before the updates, which therefore see this frame's input.
    for (auto& s : subsystems_)
        s->sampleInput();

    // Components are freed only at the end of the frame (flushDestroys) or by a scene switch, so the
    // lists hold plain pointers; a switch made from a hook ends this frame's steps. The lists are
    // kept from frame to frame and drawn again only after the hierarchy changed.
    if (listsVersion_ != GameObject::structureVersion()) {
        listsVersion_ = GameObject::structureVersion();
        updaters_.clear();
        lateUpdaters_.clear();
        forEachObject(
            [&](GameObject* o) {
                for (auto& c : o->components()) {
                    // Left out until it has started, so structureVersion() has to change when a
                    // component starts, or it would miss its updates until some other change.
                    if (!c->hasStarted()) continue;
                    if (c->wantsUpdate()) updaters_.push_back(c.get());
                    if (c->wantsLateUpdate()) lateUpdaters_.push_back(c.get());
                }
                return true;
            },
            true);
    }
    // Taken once for both loops: a switch made by an update, a routine or a delayed call also
    // skips the late updates, whose pointers may be freed by then.
    const unsigned generation = sceneGeneration_;
    for (Component* c : updaters_) {
        if (sceneGeneration_ != generation) break;
        // Tested at the moment of the call, since an earlier hook in this loop may have disabled
        // the component or its object.
        if (c->isActiveAndEnabled()) c->guarded(Hook::Update, [c] { c->update(); });
    }

    runRoutines();
    runInvokes();
    runTimedDestroys();

    for (Component* c : lateUpdaters_) {
        if (sceneGeneration_ != generation) break;
        if (c->isActiveAndEnabled()) c->guarded(Hook::LateUpdate, [c] { c->lateUpdate(); });
    }

    // Before endFrame, so that drawing does not show objects destroyed in this frame.
    flushDestroys();
    for (auto& s : subsystems_)
        s->endFrame();
}

void Engine::runFrames(int n) {
    for (int i = 0; i < n; ++i)
        step(opts_.fixedFrameTime);
}

void Engine::runSeconds(double s) {
    // Rounds to the nearest whole frame: at 1/60 a frame, 0.51 seconds is 30.6 frames and runs 31.
    int n = static_cast<int>(s / opts_.fixedFrameTime + 0.5);
    runFrames(n);
}

void Engine::setApplicationPaused(bool paused) {
    CurrentEngine current(*this);
    collectComponents(scratch_);
    // Hooks may free components, or refill scratch_ through a nested call, so the walk uses its
    // own list of Refs.
    std::vector<Ref<Component>> live(scratch_.begin(), scratch_.end());
    for (auto& r : live)
        if (Component* c = r.get(); c && c->isActiveAndEnabled())
            c->guarded(Hook::OnApplicationPause, [c, paused] { c->onApplicationPause(paused); });
}

void Engine::flushDestroys() {
    // Hooks may destroy more: loop until nothing is left.
    while (!removeQueue_.empty() || !destroyQueue_.empty()) {
        std::vector<Ref<Component>> comps;
        comps.swap(removeQueue_);
        std::vector<std::pair<GameObject*, Component*>> toFree;
        for (auto& r : comps)
            if (Component* c = r.get(); c && !c->isRemoved()) {
                // Marked before its hooks run, so a hook that destroys the same component again is
                // ignored, as is a duplicate entry in this batch.
                c->markRemoved();
                c->destroyNow();
                toFree.emplace_back(&c->gameObject(), c);
            }
        std::vector<Ref<GameObject>> objects;
        // Taken only now, so objects destroyed by the component hooks above go in this same pass.
        objects.swap(destroyQueue_);
        for (auto& r : objects)
            if (GameObject* o = r.get()) runDestroyHooks(o);
        // Free only after every hook ran, so hooks can still look at what goes with them.
        for (auto& [o, c] : toFree)
            if (!o->isDestroyed()) o->removeComponentNow(c);
        // If a parent and its child were both queued and the parent is freed first, the child goes
        // with it; its Ref is then null and it is skipped.
        for (auto& r : objects)
            if (GameObject* o = r.get()) {
                o->markDestroyed();
                // Taking ownership out of the hierarchy frees the object, with its subtree, at the
                // end of this block.
                std::unique_ptr<GameObject> gone = o->detach();
            }
    }
}

void Engine::addRoutine(Component* owner, std::coroutine_handle<Routine::promise_type> h) {
    // Allocated on its own so that its address holds when routines_ grows: the first resume below
    // may start further routines.
    auto e = std::make_unique<RoutineEntry>();
    e->owner.reset(owner);
    e->ownerRaw = owner;
    e->h = h;
    RoutineEntry* raw = e.get();
    routines_.push_back(std::move(e));
    // Runs the routine at once up to its first wait, inside the call that started it.
    resumeRoutine(*raw);
}

void Engine::resumeRoutine(RoutineEntry& e) {
    e.running = true;
    // Clears the finished wait, so an operation seen after the resume belongs to a new one.
    e.h.promise().wait = {};
    e.h.resume();
    e.running = false;
    // A routine that abandoned itself while running is freed here, once control has left its
    // frame. An operation it went on to wait for is cancelled, as nobody will resume for it. The
    // null handle marks the entry for removal.
    if (e.abandoned || e.h.done()) {
        if (e.abandoned && e.h.promise().wait.op) e.h.promise().wait.op->cancel();
        e.h.destroy();
        e.h = nullptr;
    }
}

void Engine::abandonRoutines(const Component* owner) {
    for (auto& e : routines_) {
        // Compares the raw pointer because the Ref may already be empty; the pointer serves as an
        // identity and is not followed.
        if (e->ownerRaw != owner || !e->h) continue;
        // Its owner is being taken down from inside the routine itself. Destroying a coroutine
        // that is not suspended is undefined, so resumeRoutine() does it afterwards.
        if (e->running) {
            e->abandoned = true;
            continue;
        }
        if (auto& op = e->h.promise().wait.op) op->cancel();
        e->h.destroy();
        e->h = nullptr;
    }
}

void Engine::runRoutines() {
    // The count is fixed up front: routines started during this pass have already run to their
    // first wait and are looked at next frame. Finished entries stay in place until the end, which
    // keeps the indices valid.
    size_t n = routines_.size();
    for (size_t i = 0; i < n; ++i) {
        RoutineEntry* e = routines_[i].get();
        if (!e->h) continue;
        if (!e->owner) { // owner freed without the usual hooks
            e->h.destroy();
            e->h = nullptr;
            continue;
        }
        const RoutineWait& w = e->h.promise().wait;
        bool ready = false;
        switch (w.kind) {
        case RoutineWait::Kind::None:
        case RoutineWait::Kind::Frame:
            ready = time.frameCount >= w.frame;
            break;
        case RoutineWait::Kind::Seconds:
            // The small slack absorbs rounding in the summed clock, which could otherwise cost a
            // whole extra frame.
            ready = time.frameCount >= w.frame && time.time >= w.at - 1e-9;
            break;
        case RoutineWait::Kind::Until:
            // An empty predicate counts as not ready, since calling it would throw.
            ready = time.frameCount >= w.frame && w.predicate && w.predicate();
            break;
        case RoutineWait::Kind::Operation:
            // No frame bound here. A cancelled scene load is done as well, so its waiter resumes
            // and can check isCancelled().
            ready = !w.op || w.op->isDone();
            break;
        }
        if (ready) resumeRoutine(*e);
    }
    std::erase_if(routines_, [](auto& e) { return !e->h; });
}

void Engine::addInvoke(Component* owner, std::string name, float delay, std::function<void()> fn) {
    // A negative delay counts as 0. The sequence number settles the order of calls due at the same
    // time.
    invokes_.push_back({Ref<Component>(owner), owner, std::move(name), time.time + std::max(0.0f, delay),
                        invokeSeq_++, std::move(fn)});
}

// An empty name matches every call of the owner.
void Engine::cancelInvokes(const Component* owner, const std::string& name) {
    std::erase_if(invokes_, [&](auto& e) { return e.ownerRaw == owner && (name.empty() || e.name == name); });
}

bool Engine::hasInvoke(const Component* owner, const std::string& name) const {
    return std::any_of(invokes_.begin(), invokes_.end(), [&](auto& e) {
        return e.ownerRaw == owner && e.owner && (name.empty() || e.name == name);
    });
}

void Engine::runInvokes() {
    // Due calls are moved out before any of them runs, since a call may add or cancel others and
    // so change invokes_. One added by a call waits for the next frame even with no delay.
    std::vector<InvokeEntry> due;
    for (auto it = invokes_.begin(); it != invokes_.end();) {
        if (!it->owner) {
            it = invokes_.erase(it);
        } else if (it->at <= time.time + 1e-9) {
            due.push_back(std::move(*it));
            it = invokes_.erase(it);
        } else {
            ++it;
        }
    }
    // Runs by due time and not by the order of adding: calls due at 1.02 and 1.01 that fall in one
    // frame run 1.01 first. Equal times go in the order they were added.
    std::sort(due.begin(), due.end(),
              [](auto& a, auto& b) { return a.at != b.at ? a.at < b.at : a.seq < b.seq; });
    // Asked again because an earlier call in this batch may have freed the owner.
    for (auto& e : due)
        if (Component* c = e.owner.get()) c->guarded(Hook::Invoke, [&e] { e.fn(); });
}

void Engine::runTimedDestroys() {
    std::vector<TimedDestroy> due;
    for (auto it = timedDestroys_.begin(); it != timedDestroys_.end();) {
        if (!it->object && !it->component) {
            it = timedDestroys_.erase(it);
        } else if (it->at <= time.time + 1e-9) {
            due.push_back(std::move(*it));
            it = timedDestroys_.erase(it);
        } else {
            ++it;
        }
    }
    // With no delay given, these join the normal queues, which flushDestroys() empties at the end
    // of this same frame.
    for (auto& d : due) {
        if (GameObject* o = d.object.get()) destroy(o);
        if (Component* c = d.component.get()) destroy(c);
    }
}

nlohmann::json Engine::result() const {
    CurrentEngine current(const_cast<Engine&>(*this));
    nlohmann::json r;
    r["scene"] = active_->name();
    r["sceneIndex"] = active_->buildIndex();
    r["frames"] = time.frameCount;
    // Rounded to milliseconds: 12.34567 is reported as 12.346.
    r["time"] = std::round(time.unscaledTime * 1000.0) / 1000.0;
    for (auto& [key, provider] : resultProviders()) {
        nlohmann::json out;
        // A provider that returns false leaves its key out of the report.
        if (provider(const_cast<Engine&>(*this), out)) r[key] = out;
    }
    return r;
}

// ---------------------------------------------------------------- shortcuts

GameObject* instantiate(const TemplateRef& t, Vec2 position, float rotation, GameObject* parent) {
    return Engine::get().instantiate(t, position, rotation, parent);
}
void destroy(GameObject* o, float delay) { Engine::get().destroy(o, delay); }
void destroy(Component* c, float delay) { Engine::get().destroy(c, delay); }

} // namespace eng

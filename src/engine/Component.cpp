/*
 * Runs a component's life cycle: activate() leads to awake() once, then onEnable(), and asks the
 * engine to schedule start(); destroyNow() goes through deactivate() and then onDestroy(). The
 * flags awoken_, enabledCalled_, started_ and destroyed_ decide which hooks may still run. These
 * hooks go through guarded(), so a throw ends in hookFailed() as a log line. Routines and delayed
 * calls are handed to the current engine and dropped when there is none.
 */
#include "Component.h"

#include "Data.h"
#include "Engine.h"
#include "GameObject.h"
#include "Log.h"

#include <cxxabi.h>
#include <cstdlib>
#include <exception>
#include <memory>

namespace eng {

namespace {
// __cxa_demangle returns a malloc'ed buffer, hence std::free as the deleter; a name it cannot
// decode comes back unchanged.
std::string demangle(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && d ? std::string(d.get()) : std::string(name);
}
} // namespace

const char* hookName(Hook h) {
    static const char* const names[] = {"awake",     "onEnable",         "start",          "update",
                                        "lateUpdate", "onDisable",       "onDestroy",      "onCollisionEnter",
                                        "onTriggerEnter", "onApplicationPause", "onAttached", "invoke",
                                        "method"};
    // Checks the count alone: the names must also stand in the order of the Hook values.
    static_assert(sizeof names / sizeof names[0] == static_cast<size_t>(Hook::Count));
    return names[static_cast<size_t>(h)];
}

// Call it from inside a catch block, since it rethrows the current exception to read its text.
// Each hook has a bit in failedHooks_ (Update is 3, so its bit is 8), which keeps a hook that
// fails every frame from flooding the log.
void Component::hookFailed(Hook hook) noexcept {
    try {
        unsigned bit = 1u << static_cast<unsigned>(hook);
        if (failedHooks_ & bit) return;
        failedHooks_ |= bit;
        std::type_info* t = abi::__cxa_current_exception_type();
        std::string type = t ? demangle(t->name()) : "unknown exception";
        std::string what;
        try {
            throw;
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        std::string where = owner_ ? "\"" + owner_->path() + "\"" : std::string("a detached object");
        log::error("hook failed: " + typeName() + "." + hookName(hook) + " on " + where + ": " + type +
                   (what.empty() ? "" : ": " + what));
    } catch (...) {
    }
}

Component::~Component() { life_->alive = false; }

Transform& Component::transform() const { return owner_->transform(); }
const std::string& Component::name() const { return owner_->name; }

// Still false during the first awake(), because enabledCalled_ is set after that hook.
bool Component::isActiveAndEnabled() const {
    return enabled_ && enabledCalled_ && !removed_ && owner_ && owner_->activeInHierarchy();
}

void Component::setEnabled(bool e) {
    if (enabled_ == e) return;
    enabled_ = e;
    if (e)
        activate();
    else
        deactivate();
}

std::string Component::typeName() const {
    if (type_) return type_->name;
    return typeid(*this).name();
}

bool Component::wantsUpdate() const { return !type_ || type_->hasUpdate; }
bool Component::wantsLateUpdate() const { return !type_ || type_->hasLateUpdate; }

void Component::bindType(const std::type_info& ti) { type_ = Registry::get().find(ti); }

void Component::activate() {
    if (!owner_ || destroyed_ || removed_ || !owner_->activeInHierarchy()) return;
    if (!awoken_) {
        awoken_ = true;
        guarded(Hook::Awake, [this] { awake(); });
        // awake() may itself have destroyed this component or switched its object off.
        if (destroyed_ || !owner_->activeInHierarchy()) return;
    }
    if (enabled_ && !enabledCalled_) {
        // Set before the hook runs, so that a setEnabled(false) inside onEnable() gets through
        // deactivate() to onDisable().
        enabledCalled_ = true;
        GameObject::structureChanged();
        guarded(Hook::OnEnable, [this] { onEnable(); });
        if (!started_)
            if (Engine* e = Engine::current()) e->scheduleStart(this);
    }
}

void Component::deactivate() {
    if (!enabledCalled_) return;
    enabledCalled_ = false;
    GameObject::structureChanged();
    guarded(Hook::OnDisable, [this] { onDisable(); });
}

void Component::runStart() {
    if (started_) return;
    // Set first, so a start() that throws is not tried again and a second scheduling has no
    // effect.
    started_ = true;
    GameObject::structureChanged();
    guarded(Hook::Start, [this] { start(); });
}

void Component::destroyNow() {
    if (destroyed_) return;
    // onDisable() comes before onDestroy(), and the life token dies last, so callbacks bound to
    // this component still work inside both hooks.
    deactivate();
    if (Engine* e = Engine::current()) {
        e->abandonRoutines(this);
        e->cancelInvokes(this, {});
    }
    destroyed_ = true;
    if (awoken_) guarded(Hook::OnDestroy, [this] { onDestroy(); });
    life_->alive = false;
}

void Component::startRoutine(Routine r) {
    // The handle no longer belongs to r after this, so it must be either given to the engine or
    // destroyed.
    auto h = r.release();
    if (!h) return;
    if (Engine* e = Engine::current(); e && owner_ && owner_->activeInHierarchy() && !destroyed_)
        e->addRoutine(this, h);
    else
        h.destroy(); // like the engine we model: an inactive object cannot start routines
}

void Component::stopAllRoutines() {
    if (Engine* e = Engine::current()) e->abandonRoutines(this);
}

void Component::invoke(std::string name, float delay, std::function<void()> fn) {
    if (Engine* e = Engine::current()) e->addInvoke(this, std::move(name), delay, std::move(fn));
}

void Component::cancelInvoke(const std::string& name) {
    if (Engine* e = Engine::current()) e->cancelInvokes(this, name);
}

bool Component::isInvoking(const std::string& name) const {
    Engine* e = Engine::current();
    return e && e->hasInvoke(this, name);
}

} // namespace eng

#include "Component.h"

#include "Data.h"
#include "Engine.h"
#include "GameObject.h"

namespace eng {

Component::~Component() { life_->alive = false; }

Transform& Component::transform() const { return owner_->transform(); }
const std::string& Component::name() const { return owner_->name; }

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

void Component::bindType(const std::type_info& ti) { type_ = Registry::get().find(ti); }

void Component::activate() {
    if (!owner_ || destroyed_ || removed_ || !owner_->activeInHierarchy()) return;
    if (!awoken_) {
        awoken_ = true;
        awake();
        if (destroyed_ || !owner_->activeInHierarchy()) return;
    }
    if (enabled_ && !enabledCalled_) {
        enabledCalled_ = true;
        onEnable();
        if (!started_)
            if (Engine* e = Engine::current()) e->scheduleStart(this);
    }
}

void Component::deactivate() {
    if (!enabledCalled_) return;
    enabledCalled_ = false;
    onDisable();
}

void Component::runStart() {
    if (started_) return;
    started_ = true;
    start();
}

void Component::destroyNow() {
    if (destroyed_) return;
    deactivate();
    if (Engine* e = Engine::current()) {
        e->abandonRoutines(this);
        e->cancelInvokes(this, {});
    }
    destroyed_ = true;
    if (awoken_) onDestroy();
    life_->alive = false;
}

void Component::startRoutine(Routine r) {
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

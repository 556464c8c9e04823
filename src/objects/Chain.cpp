/*
 * Keeps the state that a rope's roles share: it finds or makes the anchors, reads the body
 * settings and tracks the list of links. Waking lays out a rope that has no links yet, which needs
 * both anchors in place first. Each update wakes the links after an anchor has moved, coils both
 * ends, then runs the break check at its own slower tick. A removed link leaves the shared list
 * through a callback.
 */
#include "Chain.h"

#include "Link.h"
#include "engine/DataLoader.h"
#include "engine/Engine.h"
#include "engine/Time.h"

#include <algorithm>
#include <cmath>

QUIVER_COMPONENT(Chain)

using namespace eng;

void eng::FieldIO<RigidBody2DSettings>::read(const nlohmann::json& j, RigidBody2DSettings& out,
                                             LoadContext& ctx) {
    if (!j.is_object())
        ctx.fail("expected {mass, linearDrag, angularDrag, grav, breakDistance}, got " + j.dump());
    auto num = [&](const char* k, float& v) {
        // A key left out keeps the value already in the settings.
        if (!j.contains(k)) return;
        double d;
        readNumber(j[k], d, ctx);
        v = static_cast<float>(d);
    };
    num("mass", out.mass);
    num("linearDrag", out.linearDrag);
    num("angularDrag", out.angularDrag);
    num("grav", out.grav);
    num("breakDistance", out.breakDistance);
    // Kept in step with breakDistance, since breakCheck compares squared lengths: 3 gives 9.
    out.breakDistanceSqrt = out.breakDistance * out.breakDistance;
}

Chain::Chain() : chainController(std::make_unique<ChainController>(this)) {}

float Chain::angleOf(Vec2 dir) { return std::atan2(dir.y, dir.x) * kRad2Deg; }

// ---------------------------------------------------------------- set-up

void Chain::init() {
    checkABObjects();
    prefabsList.clear();
    chainMode = ChainMode::None;
    rbSettings = {};
}

void Chain::setSettingsRBDefault() {
    rbSettings = {};
    updateChainSettingsRB2D();
    updateBreakTick = 0.5f;
}

void Chain::updateChainSettingsRB2D() {
    for (auto& l : links)
        if (Rigidbody2D* rb = l.rb2D.get()) {
            rb->setMass(rbSettings.mass);
            rb->setLinearDrag(rbSettings.linearDrag);
            rb->setAngularDrag(rbSettings.angularDrag);
            rb->setGravityScale(rbSettings.grav);
        }
}

void Chain::checkABObjects() {
    Engine& e = Engine::get();
    if (!_tempA) {
        _tempA = gameObject().find("tempA");
        if (!_tempA) _tempA = e.createObject("tempA", &gameObject());
    }
    if (!_tempB) {
        _tempB = gameObject().find("tempB");
        if (!_tempB) _tempB = e.createObject("tempB", &gameObject());
    }
    if (!A) {
        A = _tempA;
        // A missing anchor is replaced where the rope last recorded it; a present one updates that
        // record instead.
        A->transform().setPosition(oldPosA);
    } else {
        oldPosA = A->transform().position();
    }
    if (!B) {
        B = _tempB;
        B->transform().setPosition(oldPosB);
    } else {
        oldPosB = B->transform().position();
    }
}

void Chain::awake() {
    // Must come first: the layout pass uses both A and B without testing them.
    checkABObjects();
    // A rope authored as anchors and templates is laid out when its level loads.
    if (links.empty()) rebuildRope();
}

void Chain::start() {
    // Links from makeLink already have their callback; this covers those that carry a Link without
    // one.
    for (auto& l : links)
        if (l.obj)
            if (auto* link = l.obj->getComponent<Link>(); link && !link->removeMeFromList)
                hookRemoval(*l.obj);
    oldPosA = attachA();
    oldPosB = attachB();
}

// ---------------------------------------------------------------- run time

void Chain::update() {
    // An anchor moved from outside the physics: the links resting on it must notice.
    Vec2 pa = attachA(), pb = attachB();
    // The limit is a squared length, so moves of less than 0.0001 units in a frame wake nothing.
    if ((pa - oldPosA).lengthSquared() > 1e-8f || (pb - oldPosB).lengthSquared() > 1e-8f) wakeLinks();
    oldPosA = pa;
    oldPosB = pb;

    coilA();
    coilB();
    // The level's own clock: the ticks fall alike however long the menus ran before.
    float now = static_cast<float>(Time::timeSinceLevelLoad());
    // Counted from the last check: with a tick of 0.5, a check at 0.52 puts the next one after
    // 1.02.
    if (enableBreakCheck && now - lastBreakTickTime > updateBreakTick) {
        lastBreakTickTime = now;
        breakCheck();
    }
}

Vec2 Chain::attachA() const { return A ? A->transform().transformPoint(offsetA) : oldPosA; }

Vec2 Chain::attachB() const { return B ? B->transform().transformPoint(offsetB) : oldPosB; }

// True only for an enabled hinge joined to this anchor's own body. A hinge that was cut, or handed
// over to a neighbouring link, no longer counts, and an anchor without a body holds nothing.
bool Chain::hangsOn(const Ref<HingeJoint2D>& j, GameObject* anchor) const {
    if (!j || !j->enabled() || !anchor) return false;
    Rigidbody2D* rb = anchor->getComponent<Rigidbody2D>();
    return rb && j->connectedBody.get() == rb;
}

void Chain::hookRemoval(GameObject& o) {
    if (auto* link = o.getComponent<Link>())
        link->removeMeFromList = Bound<void(GameObject&)>(this, [this](GameObject& g) { onLinkRemoved(g); });
}

void Chain::onLinkRemoved(GameObject& o) {
    // Matched by object, not by index, because links added or removed at end A shift every index.
    auto it = std::find_if(links.begin(), links.end(), [&](const LinkInfo& l) { return l.obj.get() == &o; });
    if (it != links.end()) links.erase(it);
}

void Chain::wakeLinks() {
    for (auto& l : links)
        if (Rigidbody2D* rb = l.rb2D.get()) rb->wakeUp();
}

/*
 * Ties a joint component's life to that of a Box2D joint. onEnable() only registers with the
 * physics world; syncJoint(), run at each flush, then builds the joint once both bodies exist, or
 * tears it down and rebuilds it when what it was built from has changed. Subclasses supply
 * create() and updateLive(). A missing body is no error: the joint stays null and the next flush
 * tries again.
 */
#include "Joint2D.h"
#include "Box2D.h"

#include "Rigidbody2D.h"

#include <cmath>

namespace eng {

Joint2D::~Joint2D() { destroyJoint(); }

void Joint2D::onEnable() {
    world_ = PhysicsWorld::current();
    if (!world_) return;
    broken_ = false;
    // Made at the next flush, once this frame's set-up of fields and bodies is done.
    world_->addJoint(this);
}

void Joint2D::onDisable() {
    destroyJoint();
    if (world_) world_->removeJoint(this);
}

Rigidbody2D* Joint2D::attachedRigidbody() const { return getComponent<Rigidbody2D>(); }

void Joint2D::setConnectedBody(Rigidbody2D* rb) {
    connectedBody = rb;
    destroyJoint(); // made again at the next flush
}

void Joint2D::refresh() {
    destroyJoint();
    if (world_ && worldIndex != SIZE_MAX) build();
}

Vec2 Joint2D::reactionForce() const {
    if (!joint_ || !world_) return {};
    b2Vec2 f = joint_->GetReactionForce(1.0f / world_->fixedDeltaTime());
    return {f.x, f.y};
}

float Joint2D::reactionTorque() const {
    if (!joint_ || !world_) return 0;
    return joint_->GetReactionTorque(1.0f / world_->fixedDeltaTime());
}

void Joint2D::destroyJoint() {
    // Box2D reports only the joints it destroys along with a body, so after an explicit destroy
    // the pointer must be cleared here.
    if (joint_ && world_) world_->world().DestroyJoint(joint_);
    joint_ = nullptr;
}

bool Joint2D::resolve(Frames& f, Rigidbody2D*& own, Rigidbody2D*& other) {
    own = nullptr;
    for (auto& c : gameObject().components())
        if (auto* rb = dynamic_cast<Rigidbody2D*>(c.get()); rb && rb->body() && !rb->isRemoved()) {
            own = rb;
            break;
        }
    if (!own) return false;
    if (connectedBody.expired()) return false; // its body is gone: slack until reconnected
    other = connectedBody.get();
    if (other && (!other->body() || other == own)) return false;
    f.own = own->body();
    f.other = other ? other->body() : world_->groundBody();
    return true;
}

void Joint2D::build() {
    if (!world_ || broken_ || joint_) return;
    Frames f;
    Rigidbody2D *own = nullptr, *other = nullptr;
    if (!resolve(f, own, other)) return;
    // Anchors are in object space (scale included); Box2D wants them in the bodies' frames.
    Vec2 a = own->sync.shape.point(anchor);
    f.ownAnchor = {a.x, a.y};
    if (autoConfigureConnectedAnchor) {
        // With unscaled, unrotated objects, own at (2, 0), anchor (1, 0) and other at (5, 0), the
        // world point is (3, 0) and connectedAnchor becomes (-2, 0).
        b2Vec2 w = f.own->GetWorldPoint(toB2(f.ownAnchor));
        if (other) {
            b2Vec2 l = f.other->GetLocalPoint(w);
            connectedAnchor = other->sync.shape.inverse().point({l.x, l.y});
        } else {
            connectedAnchor = {w.x, w.y};
        }
    }
    Vec2 b = other ? other->sync.shape.point(connectedAnchor) : connectedAnchor;
    f.otherAnchor = {b.x, b.y};
    joint_ = create(world_->world(), f);
    if (!joint_) return;
    joint_->GetUserData().pointer = reinterpret_cast<uintptr_t>(this);
    // Recorded after auto-configuration may have rewritten connectedAnchor, so that rewrite isn't
    // taken for an edit at the next sync.
    builtOwn_ = own;
    builtOther_ = other;
    builtOtherBody_ = f.other;
    builtAnchor_ = anchor;
    builtConnectedAnchor_ = connectedAnchor;
    builtCollide_ = enableCollision;
}

void Joint2D::syncJoint() {
    if (!world_ || broken_) return;
    if (!joint_) return build();
    Rigidbody2D* other = connectedBody.get();
    bool remake = connectedBody.expired() || other != builtOther_ || anchor != builtAnchor_ ||
                  connectedAnchor != builtConnectedAnchor_ || enableCollision != builtCollide_ ||
                  (other ? other->body() : world_->groundBody()) != builtOtherBody_ || !builtOwn_->body() ||
                  joint_->GetBodyB() != builtOwn_->body();
    if (remake || updateLive()) {
        destroyJoint();
        build();
    }
}

void Joint2D::checkBreak() {
    // The default infinite breakForce leaves here, so such a joint never breaks.
    if (!joint_ || !std::isfinite(breakForce)) return;
    if (reactionForce().length() <= breakForce) return;
    destroyJoint();
    // Keeps syncJoint() from building the joint again before the component is gone; onEnable()
    // clears it.
    broken_ = true;
    if (Engine* e = Engine::current()) e->destroy(this);
}

} // namespace eng

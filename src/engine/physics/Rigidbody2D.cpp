/*
 * Wraps one Box2D body and keeps its settings across the body's lifetime. The fields hold the
 * state while no body exists; createBody copies them into Box2D, and destroyBody saves the
 * velocities back so that a re-enabled object continues its motion. Angles are degrees at this
 * interface and radians inside Box2D. Colliders are not attached here directly: they are queued
 * with the world, which builds their fixtures at its next flush. The mass is set by hand, so it
 * has to be applied again whenever Box2D recomputes it from densities.
 */
#include "Rigidbody2D.h"
#include "Box2D.h"
#include "engine/DataLoader.h"

#include "Collider2D.h"

#include <algorithm>
#include <cmath>

namespace eng {

QUIVER_COMPONENT(Rigidbody2D)

namespace {
b2BodyType toBox2D(RigidbodyType2D t) {
    switch (t) {
    case RigidbodyType2D::Kinematic:
        return b2_kinematicBody;
    case RigidbodyType2D::Static:
        return b2_staticBody;
    default:
        return b2_dynamicBody;
    }
}
// Turns negative, infinite and NaN damping into 0.
float physicalDrag(float d) { return std::isfinite(d) && d > 0 ? d : 0.0f; }
} // namespace

void FieldIO<RigidbodyType2D>::read(const nlohmann::json& j, RigidbodyType2D& out, LoadContext& ctx) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        if (s == "Dynamic") return void(out = RigidbodyType2D::Dynamic);
        if (s == "Kinematic") return void(out = RigidbodyType2D::Kinematic);
        if (s == "Static") return void(out = RigidbodyType2D::Static);
    } else if (j.is_number_integer() && j.get<int>() >= 0 && j.get<int>() <= 2) {
        out = static_cast<RigidbodyType2D>(j.get<int>());
        return;
    }
    ctx.fail("expected \"Dynamic\", \"Kinematic\" or \"Static\", got " + jsonfile::quote(j));
}

// Does nothing if the body is already gone, since destroyBody checks for one first.
Rigidbody2D::~Rigidbody2D() { destroyBody(); }

void Rigidbody2D::onEnable() {
    world_ = PhysicsWorld::current();
    if (world_) createBody();
}

void Rigidbody2D::onDisable() { destroyBody(); }

// Forgets the body without destroying it, as a b2World frees its own bodies. With both pointers
// null, a later destroyBody returns at once.
void Rigidbody2D::worldLost() {
    body_ = nullptr;
    world_ = nullptr;
    colliders_.clear();
}

void Rigidbody2D::createBody() {
    if (body_ || !world_) return;
    Transform& t = transform();
    Vec2 p = t.position();
    float r = t.rotation();
    b2BodyDef def;
    def.type = toBox2D(type_);
    // Box2D asserts on non-finite poses and negative damping: a body is never built from those.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) p = {};
    if (!std::isfinite(r)) r = 0;
    if (!std::isfinite(velocity_.x) || !std::isfinite(velocity_.y)) velocity_ = {};
    if (!std::isfinite(angularVelocity_)) angularVelocity_ = 0;
    def.position = {p.x, p.y};
    def.angle = r * kDeg2Rad;
    def.linearVelocity = {velocity_.x, velocity_.y};
    def.angularVelocity = angularVelocity_ * kDeg2Rad;
    def.linearDamping = physicalDrag(linearDrag_);
    def.angularDamping = physicalDrag(angularDrag_);
    def.gravityScale = std::isfinite(gravityScale_) ? gravityScale_ : 1.0f;
    def.fixedRotation = freezeRotation_;
    def.bullet = bullet_;
    def.enabled = simulated_;
    // The body points back at this component, so it must not outlive it; the destructor sees to
    // that.
    def.userData.pointer = reinterpret_cast<uintptr_t>(this);
    body_ = world_->world().CreateBody(&def);
    sync = {};
    // Takes position and rotation out of the world matrix and leaves what a Box2D pose cannot
    // hold. An unrotated object at (5, 0) with scale 2 leaves just the scale of 2.
    sync.shape = Affine::trs(p, r, {1, 1}).inverse() * t.worldMatrix();
    sync.chainVersion = chainVersion(gameObject());
    sync.lastPos = fromB2(body_->GetPosition());
    sync.lastAngle = body_->GetAngle();
    world_->addBody(this);
    // There are no fixtures yet, so this sets the mass with zero inertia.
    applyMass();
    // Forces and torques added while no body existed were collected and are applied once here,
    // then cleared so a later body does not get them again.
    if (pendingForce_.lengthSquared() > 0)
        body_->ApplyForceToCenter({pendingForce_.x, pendingForce_.y}, true);
    if (pendingTorque_ != 0) body_->ApplyTorque(pendingTorque_, true);
    pendingForce_ = {};
    pendingTorque_ = 0;
    // Colliders here and below now belong to this body (unless a nearer one holds them).
    world_->markSubtreeDirty(gameObject());
}

void Rigidbody2D::destroyBody() {
    if (!body_ || !world_) return;
    // Read before the body goes; the next createBody starts from these values.
    b2Vec2 v = body_->GetLinearVelocity();
    velocity_ = {v.x, v.y};
    angularVelocity_ = body_->GetAngularVelocity() * kRad2Deg;
    // The colliders move to another body (an ancestor's, or their own static one) at the next flush.
    std::vector<Collider2D*> moving = colliders_;
    for (auto* c : moving)
        c->detach(true);
    colliders_.clear();
    world_->setRebuilding(true);
    world_->world().DestroyBody(body_); // joints on it are told through the destruction listener
    world_->setRebuilding(false);
    body_ = nullptr;
    driving = false;
    world_->removeBody(this);
    // Queued only after body_ is null and the world has dropped this component, so the flush
    // cannot attach them to the old body.
    for (auto* c : moving)
        world_->markDirty(c);
}

void Rigidbody2D::attachCollider(Collider2D* c) {
    // Attaching the same collider twice leaves one entry.
    if (std::find(colliders_.begin(), colliders_.end(), c) == colliders_.end()) colliders_.push_back(c);
}

void Rigidbody2D::detachCollider(Collider2D* c) { std::erase(colliders_, c); }

// Gives a dynamic body the configured mass in place of the one that follows from its fixtures;
// other types keep Box2D's values.
void Rigidbody2D::applyMass() {
    if (!body_ || body_->GetType() != b2_dynamicBody) return;
    // Starts from the densities again, so repeated calls do not scale an already scaled inertia.
    body_->ResetMassData();
    b2MassData md;
    body_->GetMassData(&md);
    bool weighted = false;
    for (b2Fixture* f = body_->GetFixtureList(); f; f = f->GetNext())
        weighted |= f->GetDensity() > 0;
    // Box2D needs a positive mass, so zero and negative settings are raised to a small minimum.
    float m = std::max(mass_, 1e-4f);
    if (weighted && md.mass > 0) {
        // Scaling every density by one factor keeps the centre and scales the inertia alike.
        md.I *= m / md.mass;
        md.mass = m;
    } else {
        md.mass = m;
        // Without density there is no mass distribution to derive an inertia from; with zero
        // inertia Box2D does not let torques turn the body.
        md.I = 0;
    }
    body_->SetMassData(&md);
}

// ---------------------------------------------------------------- motion

Vec2 Rigidbody2D::velocity() const {
    if (!body_) return velocity_;
    b2Vec2 v = body_->GetLinearVelocity();
    return {v.x, v.y};
}

void Rigidbody2D::setVelocity(Vec2 v) {
    if (body_) {
        if (body_->GetType() == b2_staticBody) return;
        body_->SetLinearVelocity({v.x, v.y});
        // During a sweep the body's own velocity serves the sweep, so the requested one is
        // recorded in savedVelocity too.
        if (driving) savedVelocity = v;
    } else {
        velocity_ = v;
    }
}

float Rigidbody2D::angularVelocity() const {
    return body_ ? body_->GetAngularVelocity() * kRad2Deg : angularVelocity_;
}

void Rigidbody2D::setAngularVelocity(float degPerSecond) {
    if (body_) {
        if (body_->GetType() == b2_staticBody) return;
        body_->SetAngularVelocity(degPerSecond * kDeg2Rad);
        // savedAngular is in radians like the body's value, while angularVelocity_ is in degrees.
        if (driving) savedAngular = degPerSecond * kDeg2Rad;
    } else {
        angularVelocity_ = degPerSecond;
    }
}

void Rigidbody2D::addForce(Vec2 f, ForceMode2D mode) {
    if (!body_) {
        // Without a body a force waits for createBody, while an impulse changes the stored
        // velocity at once: impulse 6 on mass 2 adds 3. Kinematic and static types ignore the
        // impulse.
        if (mode == ForceMode2D::Force)
            pendingForce_ += f;
        else if (type_ == RigidbodyType2D::Dynamic)
            velocity_ += f / std::max(mass_, 1e-4f);
        return;
    }
    if (mode == ForceMode2D::Force)
        body_->ApplyForceToCenter({f.x, f.y}, true);
    else
        body_->ApplyLinearImpulseToCenter({f.x, f.y}, true);
}

void Rigidbody2D::addForceAtPosition(Vec2 f, Vec2 p, ForceMode2D mode) {
    // The point is dropped here, so a force given before the body exists causes no turn.
    if (!body_) return addForce(f, mode);
    if (mode == ForceMode2D::Force)
        body_->ApplyForce({f.x, f.y}, {p.x, p.y}, true);
    else
        body_->ApplyLinearImpulse({f.x, f.y}, {p.x, p.y}, true);
}

void Rigidbody2D::addTorque(float torque, ForceMode2D mode) {
    if (!body_) {
        // Only a continuous torque is kept for later; an angular impulse has no effect without a
        // body.
        if (mode == ForceMode2D::Force) pendingTorque_ += torque;
        return;
    }
    if (mode == ForceMode2D::Force)
        body_->ApplyTorque(torque, true);
    else
        body_->ApplyAngularImpulse(torque, true);
}

// ---------------------------------------------------------------- settings

void Rigidbody2D::setBodyType(RigidbodyType2D t) {
    if (t == type_) return;
    type_ = t;
    if (!body_) return;
    // Box2D drops the body's contacts here; touching pairs must not count as new touches.
    world_->setRebuilding(true);
    body_->SetType(toBox2D(t));
    world_->setRebuilding(false);
    // SetType recomputes the mass from the fixtures, so the configured mass is put back.
    applyMass();
    driving = false;
}

void Rigidbody2D::setSimulated(bool s) {
    if (s == simulated_) return;
    simulated_ = s;
    if (!body_) return;
    if (s) {
        // The object may have moved while the body slept outside the world.
        sync.force = true;
        world_->forced_ = true;
    }
    body_->SetEnabled(s);
    driving = false;
}

void Rigidbody2D::setMass(float m) {
    // The value is stored as given; the minimum is applied in applyMass.
    mass_ = m;
    applyMass();
}

void Rigidbody2D::setGravityScale(float g) {
    gravityScale_ = g;
    if (!body_) return;
    body_->SetGravityScale(g);
    // A sleeping body is not integrated, so it would ignore the new gravity until something else
    // woke it.
    if (body_->GetType() == b2_dynamicBody) body_->SetAwake(true);
}

void Rigidbody2D::setLinearDrag(float d) {
    linearDrag_ = d;
    if (body_) body_->SetLinearDamping(physicalDrag(d));
}

void Rigidbody2D::setAngularDrag(float d) {
    angularDrag_ = d;
    if (body_) body_->SetAngularDamping(physicalDrag(d));
}

void Rigidbody2D::setFreezeRotation(bool f) {
    freezeRotation_ = f;
    if (!body_) return;
    body_->SetFixedRotation(f);
    // SetFixedRotation also resets the mass data from the densities, which would lose the
    // configured mass.
    applyMass();
}

void Rigidbody2D::setBullet(bool b) {
    bullet_ = b;
    if (body_) body_->SetBullet(b);
}

// False when there is no body.
bool Rigidbody2D::isSleeping() const { return body_ && !body_->IsAwake(); }

void Rigidbody2D::wakeUp() {
    if (body_) body_->SetAwake(true);
}

// ---------------------------------------------------------------- pose

Vec2 Rigidbody2D::position() const {
    if (!body_) return transform().position();
    b2Vec2 p = body_->GetPosition();
    return {p.x, p.y};
}

// Box2D does not wrap the angle, so a body that keeps turning reports more than 360 degrees.
float Rigidbody2D::rotation() const { return body_ ? body_->GetAngle() * kRad2Deg : transform().rotation(); }

Vec2 Rigidbody2D::worldCenterOfMass() const {
    // Without a body the object's origin stands in for the centre of mass.
    if (!body_) return transform().position();
    b2Vec2 c = body_->GetWorldCenter();
    return {c.x, c.y};
}

// Only the transform changes here, so position() and rotation() of an existing body give the old
// pose until the world reads the transform.
void Rigidbody2D::moveTo(Vec2 pos, float rotDeg) {
    // The transform leads: the next step sweeps a kinematic body there and moves any other at once.
    transform().setPosition(pos);
    transform().setRotation(rotDeg);
}

} // namespace eng

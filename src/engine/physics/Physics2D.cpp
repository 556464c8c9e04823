/*
 * Runs the Box2D world behind the physics components. A fixed step reads moved transforms into
 * bodies, rebuilds dirty colliders, applies effectors, steps Box2D, writes the new poses back to
 * the transforms and then hands out contact events. Box2D's callbacks queue events or update
 * bookkeeping while it works; component handlers run after the step, when the world may be
 * changed. Two comparisons save work: chainVersion sums tell which objects moved, and
 * agreedChanges_ tells whether a transform changed at all since bodies and transforms last agreed.
 * Queries call flush first, so that waiting fixtures exist.
 */
#include "Physics2D.h"
#include "Box2D.h"

#include "Collider2D.h"
#include "Joint2D.h"
#include "PointEffector2D.h"
#include "Rigidbody2D.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {

const bool g_registered = [] {
    Engine::registerSubsystemFactory(10, [](Engine& e) { return std::make_unique<PhysicsWorld>(e); });
    return true;
}();

// Box2D fills its table of contact kinds the first time any world makes a contact, without a lock.
// Two overlapping bodies stepped once, before main, fill it while the process has one thread, so
// engines on several threads only ever read it.
const bool g_contactTableReady = [] {
    b2World world(b2Vec2(0, 0));
    b2CircleShape circle;
    circle.m_radius = 1;
    for (float x : {0.0f, 0.5f}) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(x, 0);
        world.CreateBody(&def)->CreateFixture(&circle, 1);
    }
    world.Step(1.0f / 60.0f, 1, 1);
    return world.GetContactCount() > 0;
}();

// attach stores the collider's address in the fixture definition; a fixture without user data
// yields nullptr.
Collider2D* colliderOf(b2Fixture* f) { return reinterpret_cast<Collider2D*>(f->GetUserData().pointer); }

// Shortest signed difference a - b of two angles in radians.
float angleDelta(float a, float b) {
    // fmod leaves a value within one full turn either way, so one correction is enough: 350 minus
    // 10 degrees gives 340, then -20.
    float d = std::fmod(a - b, 2.0f * b2_pi);
    if (d > b2_pi) d -= 2.0f * b2_pi;
    if (d < -b2_pi) d += 2.0f * b2_pi;
    return d;
}

bool nearlyEqual(const Affine& x, const Affine& y) {
    // Matrices recomputed after a plain move differ by rounding. Within this tolerance they count
    // as equal, so moving or turning an object does not rebuild its fixtures.
    const float e = 1e-4f;
    return std::fabs(x.a - y.a) < e && std::fabs(x.b - y.b) < e && std::fabs(x.c - y.c) < e &&
           std::fabs(x.d - y.d) < e && std::fabs(x.tx - y.tx) < e && std::fabs(x.ty - y.ty) < e;
}

// A jump longer than this within one step is a teleport, not a sweep of a kinematic body.
constexpr float kMaxSweep = 2.0f;

void forEachInSubtree(GameObject& o, const auto& fn) {
    fn(o);
    for (size_t i = 0; i < o.childCount(); ++i)
        forEachInSubtree(*o.child(i), fn);
}

} // namespace

unsigned chainVersion(const GameObject& o, const GameObject* stop) {
    // Adds up the transform versions from o to the root, leaving out stop and what lies above it.
    // Callers keep the sum and compare it for equality, so a wrap-around does no harm; a different
    // sum means something in the chain changed.
    unsigned v = 0;
    for (const GameObject* p = &o; p && p != stop; p = p->parent())
        v += p->transform().version();
    return v;
}

// Box2D callbacks: they only record; the world is changed after the step.
class PhysicsWorld::Listener : public b2ContactListener,
                               public b2DestructionListener,
                               public b2ContactFilter {
  public:
    explicit Listener(PhysicsWorld& w) : w_(w) {}
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
        return b2ContactFilter::ShouldCollide(a, b) && !w_.ignores(colliderOf(a), colliderOf(b));
    }
    void BeginContact(b2Contact* c) override { w_.contactBegan(c); }
    void EndContact(b2Contact* c) override { w_.contactEnded(c); }
    void SayGoodbye(b2Joint* j) override {
        // Box2D calls this for joints it destroys along with a body. Just the pointer is dropped,
        // as the joint is already being freed.
        if (auto* jc = reinterpret_cast<Joint2D*>(j->GetUserData().pointer)) jc->jointLost();
    }
    void SayGoodbye(b2Fixture* f) override {
        if (auto* c = colliderOf(f)) c->fixtureLost(f);
    }

  private:
    PhysicsWorld& w_;
};

// ---------------------------------------------------------------- lifetime

template <class T>
void PhysicsWorld::addIndexed(std::vector<T*>& v, T* item) {
    if (item->worldIndex != SIZE_MAX) return;
    item->worldIndex = v.size();
    v.push_back(item);
}

template <class T>
void PhysicsWorld::removeIndexed(std::vector<T*>& v, T* item) {
    size_t i = item->worldIndex;
    if (i >= v.size() || v[i] != item) return;
    // Removal in constant time: the last item takes the free slot, so removing A from [A, B, C]
    // leaves [C, B]. The moved item's index is set before the removed one's is cleared; when both
    // are the same item, it must end with SIZE_MAX.
    v[i] = v.back();
    v[i]->worldIndex = i;
    v.pop_back();
    item->worldIndex = SIZE_MAX;
}

PhysicsWorld::PhysicsWorld(Engine& engine) : engine_(engine), listener_(std::make_unique<Listener>(*this)) {
    makeWorld({0, -9.81f});
}

void PhysicsWorld::makeWorld(Vec2 gravity) {
    if (world_) {
        world_->SetContactListener(nullptr);
        world_->SetDestructionListener(nullptr);
        world_->SetContactFilter(nullptr);
    }
    world_ = std::make_unique<b2World>(b2Vec2(gravity.x, gravity.y));
    world_->SetContactListener(listener_.get());
    world_->SetDestructionListener(listener_.get());
    world_->SetContactFilter(listener_.get());
    // A body without user data that gives joints to a fixed world point something to hold on to.
    // Being static, it is passed over by the loops over awake bodies.
    b2BodyDef def;
    def.type = b2_staticBody;
    ground_ = world_->CreateBody(&def);
}

void PhysicsWorld::sceneLoaded(Scene&) {
    // Registered components hold pointers into the current world, so it is replaced just when none
    // is left. Gravity carries over; the tables of pairs and pending work belong to the old world
    // and start empty.
    if (!bodies_.empty() || !colliders_.empty() || !joints_.empty() || !effectors_.empty()) return;
    makeWorld(gravity());
    dirty_.clear();
    written_.clear();
    moving_.clear();
    driving_.clear();
    events_.clear();
    ignored_.clear();
    touching_.clear();
    lingering_.clear();
    nestedBodies_ = false;
    bodiesSorted_ = true;
    agreedChanges_ = ~0ull;
    forced_ = true;
}

PhysicsWorld::~PhysicsWorld() {
    // Components outlive the world only when an engine is torn down oddly; cut their ties.
    for (auto* rb : bodies_)
        rb->worldLost();
    for (auto* c : colliders_)
        c->worldLost();
    for (auto* j : joints_)
        j->worldLost();
    for (auto* e : effectors_)
        e->worldLost();
    world_->SetContactListener(nullptr);
    world_->SetDestructionListener(nullptr);
    world_->SetContactFilter(nullptr);
}

PhysicsWorld* PhysicsWorld::current() {
    Engine* e = Engine::current();
    return e ? e->subsystem<PhysicsWorld>() : nullptr;
}

float PhysicsWorld::fixedDeltaTime() const { return engine_.time.fixedDeltaTime; }

Vec2 PhysicsWorld::gravity() const {
    b2Vec2 g = world_->GetGravity();
    return {g.x, g.y};
}

void PhysicsWorld::setGravity(Vec2 g) {
    world_->SetGravity({g.x, g.y});
    // A sleeping body is not integrated and would hang in place under the new gravity, so the
    // dynamic ones are woken.
    for (b2Body* b = world_->GetBodyList(); b; b = b->GetNext())
        if (b->GetType() == b2_dynamicBody) b->SetAwake(true);
}

// ---------------------------------------------------------------- registration

void PhysicsWorld::addBody(Rigidbody2D* rb) {
    addIndexed(bodies_, rb);
    bodiesSorted_ = false;
}
void PhysicsWorld::removeBody(Rigidbody2D* rb) {
    removeIndexed(bodies_, rb);
    // The swap in removeIndexed breaks the order by depth that writeBodiesOut needs.
    bodiesSorted_ = false;
}
void PhysicsWorld::addCollider(Collider2D* c) { addIndexed(colliders_, c); }
void PhysicsWorld::removeCollider(Collider2D* c) {
    removeIndexed(colliders_, c);
    // Ignored pairs hold addresses. Left behind, a pair could apply to a new collider at the same
    // address. Since onDisable comes through here, disabling a collider also forgets its ignored
    // pairs.
    if (!ignored_.empty())
        std::erase_if(ignored_, [c](const PairKey& k) { return k.first == c || k.second == c; });
    if (c->dirty) {
        c->dirty = false;
        std::erase(dirty_, c);
    }
}
void PhysicsWorld::addJoint(Joint2D* j) { addIndexed(joints_, j); }
void PhysicsWorld::removeJoint(Joint2D* j) { removeIndexed(joints_, j); }
void PhysicsWorld::addEffector(PointEffector2D* e) { addIndexed(effectors_, e); }
void PhysicsWorld::removeEffector(PointEffector2D* e) { removeIndexed(effectors_, e); }

void PhysicsWorld::markDirty(Collider2D* c) {
    if (c->dirty || c->worldIndex == SIZE_MAX) return;
    c->dirty = true;
    dirty_.push_back(c);
}

void PhysicsWorld::markSubtreeDirty(GameObject& root) {
    forEachInSubtree(root, [this](GameObject& o) {
        for (auto& comp : o.components())
            if (auto* c = dynamic_cast<Collider2D*>(comp.get())) markDirty(c);
    });
}

// A new parent can mean a different rigid body, so colliders from o downwards look for theirs
// again. The force flags are needed because version sums along the new chain could happen to equal
// the stored ones; depths may have changed too, hence the re-sort.
void PhysicsWorld::parentChanged(GameObject& o) {
    forEachInSubtree(o, [this](GameObject& g) {
        for (auto& comp : g.components()) {
            if (auto* c = dynamic_cast<Collider2D*>(comp.get())) {
                markDirty(c);
                c->own_.force = true;
            } else if (auto* rb = dynamic_cast<Rigidbody2D*>(comp.get())) {
                rb->sync.force = true;
            }
        }
    });
    bodiesSorted_ = false;
    forced_ = true;
}

void PhysicsWorld::ignoreCollision(const Collider2D& a, const Collider2D& b, bool ignore) {
    if (ignore)
        ignored_.insert(key(&a, &b));
    else
        ignored_.erase(key(&a, &b));
    // Existing contacts of the pair are filtered again at the next step.
    std::vector<b2Fixture*> refilter;
    for (b2Contact* ct = world_->GetContactList(); ct; ct = ct->GetNext())
        if (key(colliderOf(ct->GetFixtureA()), colliderOf(ct->GetFixtureB())) == key(&a, &b))
            refilter.push_back(ct->GetFixtureA());
    for (b2Fixture* f : refilter)
        f->Refilter();
}

bool PhysicsWorld::ignores(const Collider2D* a, const Collider2D* b) const {
    return !ignored_.empty() && ignored_.count(key(a, b)) > 0;
}

void PhysicsWorld::forgetPairs(const Collider2D* c) {
    std::erase_if(lingering_, [c](auto& e) { return e.first.first == c || e.first.second == c; });
}

// ---------------------------------------------------------------- the step

void PhysicsWorld::flush() {
    // Colliders marked dirty during attach land in the emptied list and are taken by the next
    // round, so the batch being walked does not change underfoot. dirty is cleared before attach,
    // otherwise a new mark made during it would be lost.
    while (!dirty_.empty()) {
        std::vector<Collider2D*> batch;
        batch.swap(dirty_);
        for (auto* c : batch) {
            if (!c->dirty) continue;
            c->dirty = false;
            c->attach(true);
        }
    }
    for (size_t i = 0; i < joints_.size(); ++i)
        joints_[i]->syncJoint();
}

// The order matters. Transforms are read before collectAwake, which can mark more colliders, and
// flush comes after both so the step runs on current fixtures. Swept bodies have to land before
// writeBodiesOut compares poses. Events go out last, when Box2D is no longer locked and the
// transforms that handlers see match the bodies.
void PhysicsWorld::fixedStep(float dt) {
    // Nothing moved since the last step (the usual case once a scene settles): transforms need no
    // reading.
    bool moved = forced_ || Transform::changeCount() != agreedChanges_;
    if (moved) {
        forced_ = false;
        syncBodiesIn(dt);
        syncFollowersIn();
        checkColliderShapes();
        agreedChanges_ = Transform::changeCount();
    }
    collectAwake();
    flush();
    applyEffectors();

    world_->Step(dt, 8, 3);
    // Example for the cleanup below: fixtures rebuilt in flush while steps_ is 10 stamp their
    // pairs with 10. After this step steps_ is 11 and 10 < 10 keeps them; after the next it is 12
    // and 10 < 11 drops them, so two steps can match a touch to its pair.
    ++steps_;
    // Box2D finds some re-made contacts only at the end of the following step: keep two steps.
    std::erase_if(lingering_, [this](auto& e) { return e.second < steps_ - 1; });

    landDrivenBodies();
    writeBodiesOut();
    checkJointBreaks();
    deliverEvents();
}

void PhysicsWorld::landDrivenBodies() {
    for (auto* rb : driving_) {
        if (!rb->driving) continue;
        rb->driving = false;
        if (b2Body* b = rb->body()) {
            // Land exactly on the transform's pose and keep the body's own velocity.
            b->SetTransform(toB2(rb->driveTarget), rb->driveAngle);
            b->SetLinearVelocity({rb->savedVelocity.x, rb->savedVelocity.y});
            b->SetAngularVelocity(rb->savedAngular);
            // With the landed pose recorded as the last one, writeBodiesOut finds no difference
            // and leaves the transform as game code set it.
            rb->sync.lastPos = fromB2(b->GetPosition());
            rb->sync.lastAngle = b->GetAngle();
        }
    }
    driving_.clear();
}

// Bodies awake before the step (Box2D moves only those and the ones it wakes during the step);
// their colliders' shape fields are compared.
void PhysicsWorld::collectAwake() {
    moving_.clear();
    for (b2Body* b = world_->GetBodyList(); b; b = b->GetNext()) {
        if (b->GetType() == b2_staticBody || !b->IsAwake() || !b->IsEnabled()) continue;
        auto* rb = reinterpret_cast<Rigidbody2D*>(b->GetUserData().pointer);
        if (!rb) continue;
        rb->moving = true;
        moving_.push_back(rb);
        for (auto* c : rb->attachedColliders())
            if (!c->dirty && c->shapeOutdated()) markDirty(c);
    }
}

// Transforms moved by game code reach their bodies: dynamic and static ones jump, kinematic ones sweep.
void PhysicsWorld::syncBodiesIn(float dt) {
    for (auto* rb : bodies_) {
        b2Body* b = rb->body();
        if (!b) continue;
        GameObject& o = rb->gameObject();
        unsigned v = chainVersion(o);
        if (v == rb->sync.chainVersion && !rb->sync.force) continue;
        rb->sync.force = false;
        rb->sync.chainVersion = v;
        Transform& t = o.transform();
        Vec2 p = t.position();
        float r = t.rotation() * kDeg2Rad;
        // The frame has position and rotation but no scale, as a Box2D body cannot be scaled. What
        // is left in shape is the scale and possible shear, which goes into the fixtures; a change
        // in it marks the colliders for a rebuild.
        Affine frame = Affine::trs(p, r * kRad2Deg, {1, 1});
        Affine shape = frame.inverse() * t.worldMatrix();
        if (!nearlyEqual(shape, rb->sync.shape)) {
            rb->sync.shape = shape;
            for (auto* c : rb->attachedColliders())
                markDirty(c);
        }
        b2Vec2 cur = b->GetPosition();
        float turn = angleDelta(r, b->GetAngle());
        b2Vec2 delta(p.x - cur.x, p.y - cur.y);
        // Smaller differences are rounding, for instance from the round trip between degrees and
        // radians. Applying them would disturb a body that was not moved.
        if (delta.LengthSquared() < 1e-10f && std::fabs(turn) < 2e-6f) continue;
        float angle = b->GetAngle() + turn; // keeps the body's angle continuous for joint limits
        // Sweep by velocity: a platform moved 0.5 units with dt 0.02 gets 25 units per second,
        // covers the gap within the step and pushes dynamic bodies it meets. SetTransform would
        // place it inside them without a push.
        if (b->GetType() == b2_kinematicBody && b->IsEnabled() && delta.Length() <= kMaxSweep) {
            // A body still driving has the sweep's velocity; saving that would replace its own.
            if (!rb->driving) {
                b2Vec2 lv = b->GetLinearVelocity();
                rb->savedVelocity = {lv.x, lv.y};
                rb->savedAngular = b->GetAngularVelocity();
                driving_.push_back(rb);
            }
            rb->driving = true;
            rb->driveTarget = {p.x, p.y};
            rb->driveAngle = angle;
            b->SetLinearVelocity({delta.x / dt, delta.y / dt});
            b->SetAngularVelocity(turn / dt);
        } else {
            // A jump: the pose is recorded as already known, so it is not written back to the
            // transform unless the step moves the body.
            b->SetTransform({p.x, p.y}, angle);
            rb->sync.lastPos = fromB2(b->GetPosition());
            rb->sync.lastAngle = angle;
        }
    }
}

void PhysicsWorld::syncFollowersIn() {
    for (auto* c : colliders_)
        if (c->hasOwnBody()) c->followTransform();
}

// After transforms moved: colliders whose object moved under their body (shape fields are compared
// for awake bodies only, in collectAwake; setters mark the others).
void PhysicsWorld::checkColliderShapes() {
    for (auto* c : colliders_)
        if (!c->dirty && c->placeOutdated()) markDirty(c);
}

void PhysicsWorld::applyEffectors() {
    for (size_t i = 0; i < effectors_.size(); ++i)
        effectors_[i]->apply();
}

void PhysicsWorld::sortBodies() {
    // depth counts ancestors, with or without a rigid body, so nestedBodies_ is true as soon as
    // one body's object has a parent. worldIndex has to be renumbered after the sort:
    // removeIndexed checks it against the slot, and writeBodiesOut sorts by it.
    nestedBodies_ = false;
    for (auto* rb : bodies_) {
        int d = 0;
        for (GameObject* p = rb->gameObject().parent(); p; p = p->parent())
            ++d;
        rb->depth = d;
        nestedBodies_ = nestedBodies_ || d > 0;
    }
    std::stable_sort(bodies_.begin(), bodies_.end(), [](auto* a, auto* b) { return a->depth < b->depth; });
    for (size_t i = 0; i < bodies_.size(); ++i)
        bodies_[i]->worldIndex = i;
    bodiesSorted_ = true;
}

// Poses of moving bodies go to their transforms, parents before children.
void PhysicsWorld::writeBodiesOut() {
    if (!bodiesSorted_) sortBodies();
    // Add those the step woke.
    for (b2Body* b = world_->GetBodyList(); b; b = b->GetNext()) {
        if (b->GetType() == b2_staticBody || !b->IsAwake() || !b->IsEnabled()) continue;
        auto* rb = reinterpret_cast<Rigidbody2D*>(b->GetUserData().pointer);
        if (!rb || rb->moving) continue;
        rb->moving = true;
        moving_.push_back(rb);
    }
    // A child's local pose is solved from its parent's world matrix, so the parent has to be
    // written first. Without nesting the order is free.
    if (nestedBodies_)
        std::sort(moving_.begin(), moving_.end(), [](auto* a, auto* b) { return a->worldIndex < b->worldIndex; });
    written_.clear();
    for (auto* rb : moving_) {
        rb->moving = false;
        b2Body* b = rb->body();
        if (!b || !b->IsEnabled() || b->GetType() == b2_staticBody) continue;
        Vec2 pos = fromB2(b->GetPosition());
        float angle = b->GetAngle();
        // An exact comparison: a body that did not move leaves its transform untouched, and the
        // change count with it.
        if (pos == rb->sync.lastPos && angle == rb->sync.lastAngle) continue;
        rb->sync.lastPos = pos;
        rb->sync.lastAngle = angle;
        Transform& t = rb->transform();
        GameObject* parent = rb->gameObject().parent();
        if (!parent) {
            t.setLocalPosition(pos);
            t.setLocalRotation(angle * kRad2Deg);
        } else {
            // Solve the local pose whose world matrix is the body frame times the object's shape in it;
            // this stays right under mirrored parents, where rotations run the other way.
            Affine world = Affine::trs(pos, angle * kRad2Deg, {1, 1}) * rb->sync.shape;
            Affine local = parent->transform().worldMatrix().inverse() * world;
            // A negative x scale flips the matrix's first column, which would read as an extra
            // half turn. Example: rotation 30 with x scale -1 gives a = -0.866 and b = -0.5, read
            // as -150; times sx they become 0.866 and 0.5, which is 30.
            float sx = t.localScale().x < 0 ? -1.0f : 1.0f;
            t.setLocalPosition({local.tx, local.ty});
            t.setLocalRotation(std::atan2(local.b * sx, local.a * sx) * kRad2Deg);
        }
        written_.push_back(rb);
    }
    moving_.clear();
    // Storing the new sums keeps syncBodiesIn from taking these writes for moves by game code. A
    // body below a moved one that was not written keeps its old sum, and so is read at the next
    // step.
    for (auto* rb : written_)
        rb->sync.chainVersion = chainVersion(rb->gameObject());
    // What was written agrees with the bodies; a body below a moved one must read its new pose.
    if (!nestedBodies_ || written_.empty()) agreedChanges_ = Transform::changeCount();
}

void PhysicsWorld::checkJointBreaks() {
    for (size_t i = 0; i < joints_.size(); ++i)
        joints_[i]->checkBreak();
}

// ---------------------------------------------------------------- contacts and events

void PhysicsWorld::contactBegan(b2Contact* c) {
    Collider2D* a = colliderOf(c->GetFixtureA());
    Collider2D* b = colliderOf(c->GetFixtureB());
    if (!a || !b) return;
    PairKey k = key(a, b);
    // touching_ counts touching fixture pairs. A collider of two pieces landing on a floor begins
    // twice, counts 1 and 2, and raises one event.
    if (touching_[k]++ > 0) return; // another fixture of the same pair already touches
    if (auto it = lingering_.find(k); it != lingering_.end()) {
        lingering_.erase(it); // the same touch, seen again after a fixture rebuild
        return;
    }
    PendingEvent e;
    e.a = a;
    e.b = b;
    // Bodies are noted at the touch, since a handler may move a collider to another body before
    // this event is delivered.
    e.rbA = a->rigidbody_;
    e.rbB = b->rigidbody_;
    e.trigger = c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor();
    // Sensor contacts have no manifold, so contact points are read for solid pairs alone.
    if (!e.trigger) {
        b2WorldManifold wm;
        c->GetWorldManifold(&wm);
        e.pointCount = std::min(c->GetManifold()->pointCount, 2);
        for (int i = 0; i < e.pointCount; ++i)
            e.points[i] = {wm.points[i].x, wm.points[i].y};
    }
    // Read here, before Box2D resolves this contact, so handlers get the velocity of the approach
    // and not the rebound.
    b2Vec2 va = c->GetFixtureA()->GetBody()->GetLinearVelocity();
    b2Vec2 vb = c->GetFixtureB()->GetBody()->GetLinearVelocity();
    e.velA = {va.x, va.y};
    e.velB = {vb.x, vb.y};
    events_.push_back(std::move(e));
}

void PhysicsWorld::contactEnded(b2Contact* c) {
    Collider2D* a = colliderOf(c->GetFixtureA());
    Collider2D* b = colliderOf(c->GetFixtureB());
    if (!a || !b) return;
    PairKey k = key(a, b);
    auto it = touching_.find(k);
    if (it == touching_.end() || --it->second > 0) return;
    touching_.erase(it);
    // A contact ended by a rebuild is stamped with the current step so that its return is not a
    // new touch. A real separation leaves no stamp, and the next touch raises an event.
    if (rebuilding_) lingering_[k] = steps_;
}

void PhysicsWorld::deliverTo(GameObject* o, Hook hook, const std::function<void(Component&)>& fn) {
    if (!o || o->isDestroyed() || !o->activeInHierarchy()) return;
    // Handlers may add, remove or destroy components, so the walk is over a copy of references and
    // not over the object's live list.
    std::vector<Ref<Component>> targets;
    targets.reserve(o->components().size());
    for (auto& c : o->components())
        targets.emplace_back(c.get());
    // Disabled components still hear contacts (a stuck arrow's switched-off script); the object's
    // activity is checked again per target since a handler may deactivate it.
    for (auto& r : targets)
        if (Component* c = r.get(); c && !c->isRemoved() && c->isAwake() && o->activeInHierarchy())
            c->guarded(hook, [&] { fn(*c); });
}

void PhysicsWorld::deliverEvents() {
    if (events_.empty()) return;
    std::vector<PendingEvent> batch;
    batch.swap(events_);
    for (auto& e : batch) {
        for (int side = 0; side < 2; ++side) {
            Collider2D* self = side == 0 ? e.a.get() : e.b.get();
            Collider2D* other = side == 0 ? e.b.get() : e.a.get();
            // Either collider may have been destroyed by an earlier handler, even between the two
            // sides; then the rest of the event is dropped.
            if (!self || !other) break;
            Rigidbody2D* selfRb = side == 0 ? e.rbA.get() : e.rbB.get();
            Rigidbody2D* otherRb = side == 0 ? e.rbB.get() : e.rbA.get();
            GameObject* first = &self->gameObject();
            // When the collider sits on a child of the body's object, both objects hear the event;
            // when they are the same object it is told once.
            GameObject* second = selfRb && &selfRb->gameObject() != first ? &selfRb->gameObject() : nullptr;
            if (e.trigger) {
                Ref<Collider2D> otherRef(other);
                auto call = [&](Component& c) {
                    if (Collider2D* o = otherRef.get()) c.onTriggerEnter(*o);
                };
                deliverTo(first, Hook::OnTriggerEnter, call);
                deliverTo(second, Hook::OnTriggerEnter, call);
            } else {
                Collision2D col;
                col.collider = other;
                col.otherCollider = self;
                col.rigidbody = otherRb;
                col.gameObject = otherRb ? &otherRb->gameObject() : &other->gameObject();
                col.contacts.assign(e.points, e.points + e.pointCount);
                // With A moving at (3, 0) and B at rest, A's side gets (-3, 0) and B's side (3,
                // 0).
                col.relativeVelocity = side == 0 ? e.velB - e.velA : e.velA - e.velB;
                auto call = [&](Component& c) { c.onCollisionEnter(col); };
                deliverTo(first, Hook::OnCollisionEnter, call);
                deliverTo(second, Hook::OnCollisionEnter, call);
            }
        }
    }
}

// ---------------------------------------------------------------- queries

RaycastHit2D PhysicsWorld::raycast(Vec2 origin, Vec2 direction, float distance) {
    RaycastHit2D hit;
    Vec2 dir = direction.normalized();
    // The negated test also refuses a NaN distance; the clamp after it turns an infinite one into
    // a finite end point.
    if (dir.lengthSquared() == 0 || !(distance > 0)) return hit;
    distance = std::min(distance, 1e6f);
    flush();
    struct Callback : b2RayCastCallback {
        b2Fixture* best = nullptr;
        b2Vec2 point{0, 0}, normal{0, 0};
        float fraction = 1;
        float ReportFixture(b2Fixture* f, const b2Vec2& p, const b2Vec2& n, float fr) override {
            if (!colliderOf(f)) return -1; // not a collider: ignore and go on
            best = f;
            point = p;
            normal = n;
            fraction = fr;
            return fr; // clip: only nearer fixtures are reported from here on
        }
    } cb;
    b2Vec2 p1(origin.x, origin.y);
    b2Vec2 p2(origin.x + dir.x * distance, origin.y + dir.y * distance);
    // Triggers can be hit too, for the callback does not look at the sensor flag.
    world_->RayCast(&cb, p1, p2);
    if (!cb.best) return hit;
    hit.collider = colliderOf(cb.best);
    hit.point = {cb.point.x, cb.point.y};
    hit.normal = {cb.normal.x, cb.normal.y};
    hit.fraction = cb.fraction;
    // fraction is a share of the clamped distance: 0.25 of a 10 unit ray is 2.5 units, as dir has
    // length 1.
    hit.distance = cb.fraction * distance;
    return hit;
}

std::vector<Collider2D*> PhysicsWorld::overlapCircleAll(Vec2 centre, float radius) {
    std::vector<Collider2D*> out;
    if (!(radius > 0)) return out;
    flush();
    b2CircleShape circle;
    circle.m_radius = radius;
    b2Transform at;
    at.Set({centre.x, centre.y}, 0);
    struct Callback : b2QueryCallback {
        const b2CircleShape* circle;
        const b2Transform* at;
        std::vector<Collider2D*>* out;
        bool ReportFixture(b2Fixture* f) override {
            Collider2D* c = colliderOf(f);
            // A collider with several fixtures is listed once. The tree query compares enlarged
            // bounding boxes, so the exact overlap test below decides.
            if (!c || std::find(out->begin(), out->end(), c) != out->end()) return true;
            for (int i = 0; i < f->GetShape()->GetChildCount(); ++i)
                if (b2TestOverlap(circle, 0, f->GetShape(), i, *at, f->GetBody()->GetTransform())) {
                    out->push_back(c);
                    break;
                }
            return true;
        }
    } cb;
    cb.circle = &circle;
    cb.at = &at;
    cb.out = &out;
    b2AABB box;
    box.lowerBound = {centre.x - radius, centre.y - radius};
    box.upperBound = {centre.x + radius, centre.y + radius};
    world_->QueryAABB(&cb, box);
    return out;
}

Collider2D* PhysicsWorld::overlapPoint(Vec2 point) {
    flush();
    struct Callback : b2QueryCallback {
        b2Vec2 p;
        Collider2D* found = nullptr;
        bool ReportFixture(b2Fixture* f) override {
            if (colliderOf(f) && f->TestPoint(p)) {
                found = colliderOf(f);
                return false;
            }
            return true;
        }
    } cb;
    cb.p = {point.x, point.y};
    // A tiny box selects candidates and TestPoint decides. The query stops at the first hit, so
    // with overlapping colliders the tree's order picks the winner.
    b2AABB box;
    box.lowerBound = {point.x - 1e-3f, point.y - 1e-3f};
    box.upperBound = {point.x + 1e-3f, point.y + 1e-3f};
    world_->QueryAABB(&cb, box);
    return cb.found;
}

// ---------------------------------------------------------------- debug picture

void PhysicsWorld::debugDrawInto(std::vector<DebugShape>& out) {
    PhysicsDebugDraw rec(out);
    for (b2Body* b = world_->GetBodyList(); b; b = b->GetNext()) {
        const b2Transform& xf = b->GetTransform();
        // The first matching state wins: a disabled static body is drawn as not simulated.
        Color body = !b->IsEnabled()                    ? DebugColors::notSimulated
                     : b->GetType() == b2_staticBody    ? DebugColors::staticBody
                     : b->GetType() == b2_kinematicBody ? DebugColors::kinematicBody
                     : !b->IsAwake()                    ? DebugColors::sleepingBody
                                                        : DebugColors::dynamicBody;
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
            Color c = f->IsSensor() ? DebugColors::trigger : body;
            b2Color col(c.r, c.g, c.b, c.a);
            if (f->GetType() == b2Shape::e_circle) {
                auto* s = static_cast<b2CircleShape*>(f->GetShape());
                rec.DrawSolidCircle(b2Mul(xf, s->m_p), s->m_radius, xf.q.GetXAxis(), col);
            } else if (f->GetType() == b2Shape::e_polygon) {
                auto* s = static_cast<b2PolygonShape*>(f->GetShape());
                b2Vec2 v[b2_maxPolygonVertices];
                for (int i = 0; i < s->m_count; ++i)
                    v[i] = b2Mul(xf, s->m_vertices[i]);
                rec.DrawSolidPolygon(v, s->m_count, col);
            }
        }
    }
    b2Color jc(DebugColors::joint.r, DebugColors::joint.g, DebugColors::joint.b, 1);
    for (b2Joint* j = world_->GetJointList(); j; j = j->GetNext()) {
        b2Vec2 pa = j->GetAnchorA(), pb = j->GetAnchorB();
        // The ground body sits at the origin, and a line from there to a joint's world anchor
        // would mean nothing.
        if (j->GetBodyA() != ground_) rec.DrawSegment(j->GetBodyA()->GetPosition(), pa, jc);
        rec.DrawSegment(pa, pb, jc);
        rec.DrawSegment(j->GetBodyB()->GetPosition(), pb, jc);
        rec.DrawPoint(pa, 4, jc);
    }
    b2Color cc(DebugColors::contact.r, DebugColors::contact.g, DebugColors::contact.b, 1);
    for (b2Contact* c = world_->GetContactList(); c; c = c->GetNext()) {
        // A contact exists as soon as bounding boxes overlap; without the touching test, shapes
        // still apart would be considered as well.
        if (!c->IsTouching() || c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor()) continue;
        b2WorldManifold wm;
        c->GetWorldManifold(&wm);
        for (int i = 0; i < c->GetManifold()->pointCount; ++i)
            rec.DrawPoint(wm.points[i], 5, cc);
    }
}

// ---------------------------------------------------------------- shortcuts

namespace Physics2D {
RaycastHit2D raycast(Vec2 origin, Vec2 direction, float distance) {
    PhysicsWorld* w = PhysicsWorld::current();
    // Without a current world the query shortcuts return an empty result instead of failing.
    return w ? w->raycast(origin, direction, distance) : RaycastHit2D{};
}
std::vector<Collider2D*> overlapCircleAll(Vec2 centre, float radius) {
    PhysicsWorld* w = PhysicsWorld::current();
    return w ? w->overlapCircleAll(centre, radius) : std::vector<Collider2D*>{};
}
Collider2D* overlapPoint(Vec2 point) {
    PhysicsWorld* w = PhysicsWorld::current();
    return w ? w->overlapPoint(point) : nullptr;
}
Vec2 gravity() {
    PhysicsWorld* w = PhysicsWorld::current();
    return w ? w->gravity() : Vec2{0, -9.81f};
}
void setGravity(Vec2 g) {
    // With no world the value is dropped, not kept for a later one.
    if (PhysicsWorld* w = PhysicsWorld::current()) w->setGravity(g);
}
void ignoreCollision(Collider2D& a, Collider2D& b, bool ignore) {
    if (PhysicsWorld* w = PhysicsWorld::current()) w->ignoreCollision(a, b, ignore);
}
} // namespace Physics2D

std::string physicsLibraryVersion() {
    return std::to_string(b2_version.major) + "." + std::to_string(b2_version.minor) + "." +
           std::to_string(b2_version.revision);
}

} // namespace eng

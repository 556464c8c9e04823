/*
 * Turns a collider's shape fields into Box2D fixtures on a rigid body found up the object tree, or
 * on a static body of the collider's own when there is none. A changed field or a moved object
 * marks the collider dirty; the world's flush then calls attach, which rebuilds when key, body or
 * placement differ from the last build. Derived classes emit pieces through FixtureSink, which
 * drops degenerate ones. attach and detach read body_, rigidbody_ and ownBody_ to know what to
 * release, so the three have to agree.
 */
#include "Collider2D.h"
#include "Box2D.h"

#include "Rigidbody2D.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {

// Shoelace sum, in double to lose less precision: positive for counter-clockwise points, negative
// for clockwise ones.
double signedArea(const std::vector<Vec2>& p) {
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const Vec2& u = p[i];
        const Vec2& v = p[(i + 1) % p.size()];
        a += static_cast<double>(u.x) * v.y - static_cast<double>(v.x) * u.y;
    }
    return a * 0.5;
}

bool nearlyEqual(const Affine& x, const Affine& y) {
    const float e = 1e-5f;
    return std::fabs(x.a - y.a) < e && std::fabs(x.b - y.b) < e && std::fabs(x.c - y.c) < e &&
           std::fabs(x.d - y.d) < e && std::fabs(x.tx - y.tx) < e && std::fabs(x.ty - y.ty) < e;
}

// Creates fixtures on one body for the pieces a collider emits.
class FixtureSink : public ShapeSink {
  public:
    FixtureSink(b2Body* body, const b2FixtureDef& def, std::vector<b2Fixture*>& out)
        : body_(body), def_(def), out_(out) {}

    void circle(Vec2 centre, float radius) override {
        // Written as a negated comparison so that a NaN radius is refused as well.
        if (!(radius > 1e-4f) || !std::isfinite(radius)) return;
        b2CircleShape s;
        s.m_p = {centre.x, centre.y};
        s.m_radius = radius;
        add(s);
    }

    void polygon(const std::vector<Vec2>& points, float skin) override {
        // Weld as Box2D does and refuse slivers: b2PolygonShape::Set cannot take them.
        std::vector<Vec2> pts;
        // Points closer than half of b2_linearSlop count as one. A box squeezed to zero width thus
        // shrinks to two points and is refused by the count check below.
        const float weld = 0.5f * b2_linearSlop;
        for (Vec2 p : points) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
            bool unique = std::none_of(pts.begin(), pts.end(),
                                       [&](Vec2 q) { return (p - q).lengthSquared() < weld * weld; });
            if (unique) pts.push_back(p);
        }
        if (pts.size() < 3 || pts.size() > b2_maxPolygonVertices) return;
        double area = signedArea(pts);
        // A mirrored scale turns the winding round; reversing the points restores
        // counter-clockwise order, and the area's sign follows.
        if (area < 0) std::reverse(pts.begin(), pts.end()), area = -area;
        if (area < 1e-6) return;
        b2Vec2 v[b2_maxPolygonVertices];
        for (size_t i = 0; i < pts.size(); ++i)
            v[i] = {pts[i].x, pts[i].y};
        b2PolygonShape s;
        s.Set(v, static_cast<int32>(pts.size()));
        s.m_radius = std::max(b2_polygonRadius, skin);
        add(s);
    }

  private:
    void add(const b2Shape& s) {
        b2FixtureDef d = def_;
        d.shape = &s;
        out_.push_back(body_->CreateFixture(&d));
    }
    b2Body* body_;
    b2FixtureDef def_;
    std::vector<b2Fixture*>& out_;
};

} // namespace

Collider2D::~Collider2D() {
    if (world_ && (body_ || !fixtures_.empty())) detach(false);
}

void Collider2D::onEnable() {
    world_ = PhysicsWorld::current();
    if (!world_) return;
    // Register first: markDirty ignores a collider that has no worldIndex yet. Fixtures are made
    // at a later flush, so bodies enabled in the meantime are found.
    world_->addCollider(this);
    world_->markDirty(this);
}

void Collider2D::onDisable() {
    if (!world_) return;
    detach(false);
    world_->removeCollider(this);
}

void Collider2D::worldLost() {
    fixtures_.clear();
    body_ = nullptr;
    rigidbody_ = nullptr;
    ownBody_ = false;
    world_ = nullptr;
}

Rigidbody2D* Collider2D::findBody() const {
    // The search starts at this object and climbs. A rigid body with no Box2D body, or one being
    // removed, is passed over, and a body higher up can take the shapes.
    for (const GameObject* o = &gameObject(); o; o = o->parent())
        for (auto& c : o->components())
            if (auto* rb = dynamic_cast<Rigidbody2D*>(c.get()); rb && rb->body() && !rb->isRemoved())
                return rb;
    return nullptr;
}

void Collider2D::fullKey(ShapeKey& key) const {
    for (float v : {offset.x, offset.y, density, friction, bounciness, trigger_ ? 1.0f : 0.0f})
        key.add(v);
    shapeKey(key);
}

bool Collider2D::shapeOutdated() const {
    // builtKey_ is const inside this const method, which selects ShapeKey's comparing constructor.
    // In a non-const method the same line would pick the recording one and append to builtKey_.
    ShapeKey key(builtKey_);
    fullKey(key);
    return !key.matches() || placeOutdated();
}

bool Collider2D::placeOutdated() const {
    // The chain stops short of the body's object: moving the body itself carries the shapes along
    // and needs no rebuild.
    return rigidbody_ && &rigidbody_->gameObject() != &gameObject() &&
           chainVersion(gameObject(), &rigidbody_->gameObject()) != relVersion_;
}

void Collider2D::attach(bool linger, bool force) {
    if (!world_ || worldIndex == SIZE_MAX) return;
    GameObject& go = gameObject();
    Transform& t = go.transform();
    Rigidbody2D* rb = findBody();

    // Where the shapes go, and this object's world matrix in that body's frame.
    Affine toBody;
    if (rb) {
        const GameObject& bo = rb->gameObject();
        // sync.shape holds the scale left over once position and rotation are taken out of the
        // body object's matrix. Example: body object at (10, 0) with scale 2, child at local (1,
        // 0). The child's place relative to the object is (1, 0), and sync.shape doubles it to (2,
        // 0) in the body's frame.
        toBody = &bo == &go ? rb->sync.shape
                            : rb->sync.shape * bo.transform().worldMatrix().inverse() * t.worldMatrix();
    } else {
        Vec2 p = t.position();
        float r = t.rotation();
        toBody = Affine::trs(p, r, {1, 1}).inverse() * t.worldMatrix();
    }
    std::vector<float> key;
    ShapeKey recorder(key);
    fullKey(recorder);
    bool sameBody = rb ? (rigidbody_ == rb && body_ == rb->body()) : ownBody_;
    if (!force && built_ && sameBody && key == builtKey_ && nearlyEqual(toBody, builtToBody_)) {
        // Versions may have moved on although the placement came out equal; storing the new sum
        // stops placeOutdated from reporting this again.
        if (rb && &rb->gameObject() != &go) relVersion_ = chainVersion(go, &rb->gameObject());
        return;
    }

    // With linger set, contacts ended by destroying the fixtures are remembered in contactEnded,
    // and the same touch after the rebuild raises no second enter event.
    world_->setRebuilding(linger);
    if (body_)
        for (b2Fixture* f : fixtures_)
            body_->DestroyFixture(f);
    fixtures_.clear();
    if (rigidbody_ && rigidbody_ != rb) {
        rigidbody_->detachCollider(this);
        rigidbody_->applyMass();
    }
    // The fixtures are already gone here. Destroying a body that still had them would call
    // fixtureLost, which clears the state this method is updating.
    if (ownBody_ && rb) {
        world_->world().DestroyBody(body_);
        ownBody_ = false;
        body_ = nullptr;
    }
    world_->setRebuilding(false);

    if (rb) {
        body_ = rb->body();
        rigidbody_ = rb;
    } else {
        rigidbody_ = nullptr;
        Vec2 p = t.position();
        float angle = t.rotation() * kDeg2Rad;
        if (!ownBody_) {
            b2BodyDef def;
            def.type = b2_staticBody;
            def.position = {p.x, p.y};
            def.angle = angle;
            body_ = world_->world().CreateBody(&def);
            ownBody_ = true;
        } else {
            // The shapes are made for the transform's pose: put the body there first.
            body_->SetTransform({p.x, p.y},
                                body_->GetAngle() + std::remainder(angle - body_->GetAngle(), 2.0f * b2_pi));
        }
        own_ = {};
        own_.shape = toBody;
        own_.chainVersion = chainVersion(go);
        own_.lastPos = fromB2(body_->GetPosition());
        own_.lastAngle = body_->GetAngle();
    }

    b2FixtureDef def;
    def.density = trigger_ ? 0.0f : std::max(density, 0.0f);
    def.friction = friction;
    def.restitution = bounciness;
    def.isSensor = trigger_;
    def.userData.pointer = reinterpret_cast<uintptr_t>(this);
    FixtureSink sink(body_, def, fixtures_);
    buildShapes(toBody, sink);

    builtKey_ = std::move(key);
    builtToBody_ = toBody;
    built_ = true;
    if (rb) {
        rb->attachCollider(this);
        rb->applyMass();
        relVersion_ = &rb->gameObject() != &go ? chainVersion(go, &rb->gameObject()) : 0;
    }
}

void Collider2D::detach(bool linger) {
    if (!world_) return;
    world_->setRebuilding(linger);
    if (body_)
        for (b2Fixture* f : fixtures_)
            body_->DestroyFixture(f);
    fixtures_.clear();
    if (rigidbody_) {
        rigidbody_->detachCollider(this);
        rigidbody_->applyMass();
        rigidbody_ = nullptr;
    }
    if (ownBody_) {
        world_->world().DestroyBody(body_);
        ownBody_ = false;
    }
    body_ = nullptr;
    built_ = false;
    world_->setRebuilding(false);
    // Without lingering, a later touch of the same pair has to count as new, so remembered pairs
    // go too.
    if (!linger) world_->forgetPairs(this);
}

void Collider2D::fixtureLost(b2Fixture* f) {
    std::erase(fixtures_, f);
    // Box2D reports a dying body's fixtures one at a time; the body pointer is kept until the last
    // is gone. Marking dirty makes the next flush look for another body.
    if (!fixtures_.empty()) return;
    body_ = nullptr;
    rigidbody_ = nullptr;
    ownBody_ = false;
    built_ = false;
    if (world_) world_->markDirty(this);
}

void Collider2D::followTransform() {
    if (!ownBody_ || !body_) return;
    GameObject& go = gameObject();
    unsigned v = chainVersion(go);
    if (v == own_.chainVersion && !own_.force) return;
    own_.force = false;
    own_.chainVersion = v;
    Transform& t = go.transform();
    Vec2 p = t.position();
    float r = t.rotation();
    Affine shape = Affine::trs(p, r, {1, 1}).inverse() * t.worldMatrix();
    if (!nearlyEqual(shape, own_.shape) && world_) world_->markDirty(this);
    // Take the short way round: with the body at 350 degrees and the transform at 10, turn is +20
    // and the body goes to 370, not back by 340.
    float turn = std::remainder(r * kDeg2Rad - body_->GetAngle(), 2.0f * b2_pi);
    body_->SetTransform({p.x, p.y}, body_->GetAngle() + turn);
}

void Collider2D::ensureAttached() const {
    if (dirty && world_) world_->flush();
}

Rigidbody2D* Collider2D::attachedRigidbody() const {
    ensureAttached();
    return rigidbody_;
}

void Collider2D::setTrigger(bool t) {
    if (t == trigger_) return;
    trigger_ = t;
    // A new kind of touch: no lingering, the pairs enter afresh.
    if (world_ && worldIndex != SIZE_MAX) attach(false, true);
}

std::vector<b2Fixture*> Collider2D::fixtures() const {
    ensureAttached();
    return fixtures_;
}

namespace {
struct WakeQuery : b2QueryCallback {
    b2Body* self = nullptr;
    bool ReportFixture(b2Fixture* f) override {
        b2Body* b = f->GetBody();
        if (b != self && b->GetType() == b2_dynamicBody) b->SetAwake(true);
        return true;
    }
};
} // namespace

void Collider2D::wakeNeighbours(float margin) {
    b2Body* own = body_;
    if (!own || !own->IsEnabled()) return;
    // Contacts cover bodies already paired with this one; the box query below also finds those
    // within the margin that have no contact.
    for (b2ContactEdge* e = own->GetContactList(); e; e = e->next)
        if (e->other->GetType() == b2_dynamicBody) e->other->SetAwake(true);
    WakeQuery q;
    q.self = own;
    for (b2Fixture* f : fixtures()) {
        for (int i = 0; i < f->GetShape()->GetChildCount(); ++i) {
            b2AABB box;
            f->GetShape()->ComputeAABB(&box, own->GetTransform(), i);
            box.lowerBound -= b2Vec2(margin, margin);
            box.upperBound += b2Vec2(margin, margin);
            own->GetWorld()->QueryAABB(&q, box);
        }
    }
}

bool Collider2D::overlapPoint(Vec2 p) const {
    ensureAttached();
    for (b2Fixture* f : fixtures_)
        if (f->TestPoint({p.x, p.y})) return true;
    return false;
}

void Collider2D::shapeChanged() {
    if (world_) world_->markDirty(this);
}

void Collider2D::refresh() {
    if (!world_ || worldIndex == SIZE_MAX) return;
    if (dirty) world_->flush();
    attach(true, true);
}

} // namespace eng

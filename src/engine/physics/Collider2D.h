#pragma once
// Colliders: shapes as fixtures on the body of the nearest rigid body at or above their object.
#include "../Component.h"
#include "../Data.h"
#include "../Math.h"
#include "Physics2D.h"

#include <vector>

namespace eng {

class Rigidbody2D;

// What a collision-enter handler receives, seen from its own side.
struct Collision2D {
    Collider2D* collider = nullptr;      // the other side's collider
    Collider2D* otherCollider = nullptr; // this side's collider
    Rigidbody2D* rigidbody = nullptr;    // the other side's body (nullptr for a collider without one)
    GameObject* gameObject = nullptr;    // the other body's object, or the other collider's when it has none
    std::vector<Vec2> contacts;          // world contact points (1 or 2)
    Vec2 relativeVelocity;               // other side's velocity minus this side's, at first touch
};

// Adds the convex pieces of a collider, already in the body frame.
class ShapeSink {
  public:
    virtual ~ShapeSink() = default;
    virtual void circle(Vec2 centre, float radius) = 0;
    // A convex polygon of 3..8 vertices, counter-clockwise; degenerate pieces are skipped.
    virtual void polygon(const std::vector<Vec2>& points, float skin = 0) = 0;
};

// The values a collider's fixtures are made from: recorded at a build, compared before each step.
class ShapeKey {
  public:
    explicit ShapeKey(std::vector<float>& record) : record_(&record) {}
    explicit ShapeKey(const std::vector<float>& built) : built_(&built) {}
    void add(float v) {
        if (record_) {
            record_->push_back(v);
            return;
        }
        same_ = same_ && at_ < built_->size() && (*built_)[at_] == v;
        ++at_;
    }
    // Comparing: every value added equals the recorded one.
    bool matches() const { return same_ && built_ && at_ == built_->size(); }

  private:
    std::vector<float>* record_ = nullptr;
    const std::vector<float>* built_ = nullptr;
    size_t at_ = 0;
    bool same_ = true;
};

class Collider2D : public Component {
  public:
    ~Collider2D() override;

    void onEnable() override;
    void onDisable() override;

    // Shape fields. At run time change them through the setters (or call refresh()): the world
    // compares the fields of awake bodies only, so a direct write elsewhere waits for a wake-up.
    Vec2 offset;       // shape centre in the object's local space
    float density = 1; // share of the body's mass
    float friction = 0.4f;
    float bounciness = 0;
    void setOffset(Vec2 o) { offset = o, shapeChanged(); }
    void setDensity(float d) { density = d, shapeChanged(); }
    void setFriction(float f) { friction = f, shapeChanged(); }
    void setBounciness(float b) { bounciness = b, shapeChanged(); }

    // The body the fixtures sit on (nullptr when on a static body of its own, or not in the world).
    Rigidbody2D* attachedRigidbody() const;
    bool isTrigger() const { return trigger_; }
    void setTrigger(bool t);
    // True when the world point lies inside one of the shapes.
    bool overlapPoint(Vec2 world) const;
    // Rebuilds the fixtures now (shape fields are also picked up before the next step).
    void refresh();
    // Wakes every dynamic body touching this collider's body, or near one of its shapes (their bounds
    // grown by `margin`).
    void wakeNeighbours(float margin);

    template <class D>
    static void describe(D& d) {
        d.field("offset", &Collider2D::offset)
            .field("isTrigger", &Collider2D::trigger_)
            .field("density", &Collider2D::density, 0, 1e9)
            .field("friction", &Collider2D::friction, 0, 1e6)
            .field("bounciness", &Collider2D::bounciness, 0, 1e6);
    }

  protected:
    // A shape field changed: the fixtures are rebuilt before the next step.
    void shapeChanged();
    // Shape parameters that change the fixtures, for change detection.
    virtual void shapeKey(ShapeKey& key) const = 0;
    // Emits the convex pieces through `toBody` (object-local space to body frame).
    virtual void buildShapes(const Affine& toBody, ShapeSink& sink) const = 0;

  private:
    friend class PhysicsWorld;
    friend class Rigidbody2D;
    friend class PointEffector2D;
    friend struct Box2DAccess;
    // The Box2D fixtures and the body carrying them (nullptr when not in the world).
    std::vector<b2Fixture*> fixtures() const;
    b2Body* body() const { return body_; }
    // --- internals for the physics world
    // (Re)creates the fixtures on the right body unless nothing changed (or `force`).
    // `linger`: pairs touching before the rebuild do not enter again.
    void attach(bool linger, bool force = false);
    // Drops fixtures and any body of its own.
    void detach(bool linger);
    // A Box2D fixture of this collider was destroyed with its body.
    void fixtureLost(b2Fixture* f);
    // True when a shape field, the offset or the object's place under its body changed since the build.
    bool shapeOutdated() const;
    // True when the object moved under its body since the build (the shape fields aside).
    bool placeOutdated() const;
    // Own static body follows the object's transform (colliders without a rigid body).
    void followTransform();
    bool hasOwnBody() const { return ownBody_; }
    void worldLost();
    bool dirty = false;
    size_t worldIndex = SIZE_MAX;

    Rigidbody2D* findBody() const;
    void ensureAttached() const;
    void fullKey(ShapeKey& key) const;

    PhysicsWorld* world_ = nullptr;
    bool trigger_ = false;
    b2Body* body_ = nullptr; // the body the fixtures are on
    Rigidbody2D* rigidbody_ = nullptr;
    bool ownBody_ = false; // body_ is this collider's own static body
    std::vector<b2Fixture*> fixtures_;
    std::vector<float> builtKey_;
    Affine builtToBody_;
    bool built_ = false;
    unsigned relVersion_ = 0; // chainVersion up to the body's object at the build
    BodySync own_;            // pose bookkeeping of the own static body
};

} // namespace eng

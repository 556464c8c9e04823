#pragma once
// Joints between the body on this object and a connected body (or a fixed point in the world).
#include "../Component.h"
#include "../Data.h"
#include "../Math.h"
#include "Physics2D.h"

#include <limits>

namespace eng {

class Rigidbody2D;

class Joint2D : public Component {
  public:
    ~Joint2D() override;

    void onEnable() override;
    void onDisable() override;

    // The other body; empty = anchored to the world at `connectedAnchor`. A connected body that
    // has been destroyed leaves the joint slack until it is connected again.
    Ref<Rigidbody2D> connectedBody;
    Vec2 anchor;          // in this object's local space
    Vec2 connectedAnchor; // in the connected object's local space (world space without a body)
    // Computes `connectedAnchor` so both anchors meet where the joint is made.
    bool autoConfigureConnectedAnchor = true;
    bool enableCollision = false; // the two bodies collide with each other
    // Reaction force above which the joint component is destroyed.
    float breakForce = std::numeric_limits<float>::infinity();

    // Reconnects: the joint is made again before the next step.
    void setConnectedBody(Rigidbody2D* rb);
    // Force the joint applied during the last step, in world units.
    Vec2 reactionForce() const;
    float reactionTorque() const;
    // The body on this object the joint holds.
    Rigidbody2D* attachedRigidbody() const;
    // True while the joint holds: not while disabled or waiting for a body. An enabled joint is made at
    // the next step (or query), once this frame's set-up of its fields and bodies is done.
    bool built() const { return joint_ != nullptr; }
    // Makes the joint again from the current fields, now.
    void refresh();

    template <class D>
    static void describe(D& d) {
        d.field("connectedBody", &Joint2D::connectedBody)
            .field("anchor", &Joint2D::anchor)
            .field("connectedAnchor", &Joint2D::connectedAnchor)
            .field("autoConfigureConnectedAnchor", &Joint2D::autoConfigureConnectedAnchor)
            .field("enableCollision", &Joint2D::enableCollision)
            .field("breakForce", &Joint2D::breakForce);
    }

  protected:
    struct Frames {
        b2Body* own = nullptr;    // the body on this object
        b2Body* other = nullptr;  // connected body or the world's ground
        Vec2 ownAnchor{0, 0};     // anchor in the own body's frame
        Vec2 otherAnchor{0, 0};   // connected anchor in the other body's frame
    };
    // Creates the Box2D joint (bodyA = other, bodyB = own).
    virtual b2Joint* create(b2World& w, const Frames& f) = 0;
    // Pushes limit, motor or length changes into a live joint; true when it must be made again.
    virtual bool updateLive() { return false; }
    // The Box2D joint, or nullptr while it does not hold.
    b2Joint* joint() const { return joint_; }

  private:
    friend class PhysicsWorld;
    friend struct Box2DAccess;
    // --- internals for the physics world
    // Makes the joint when both bodies exist; applies field changes. Called at each physics flush
    // (before every step and query), never from the frame step.
    void syncJoint();
    // Box2D destroyed the joint with one of its bodies.
    void jointLost() { joint_ = nullptr; }
    void worldLost() {
        joint_ = nullptr;
        world_ = nullptr;
    }
    // Destroys the joint when the last step pulled harder than breakForce.
    void checkBreak();
    size_t worldIndex = SIZE_MAX;

    void build();
    void destroyJoint();
    bool resolve(Frames& f, Rigidbody2D*& own, Rigidbody2D*& other);

    PhysicsWorld* world_ = nullptr;
    b2Joint* joint_ = nullptr;
    // What the live joint was made from.
    Rigidbody2D* builtOwn_ = nullptr;
    Rigidbody2D* builtOther_ = nullptr;
    b2Body* builtOtherBody_ = nullptr;
    Vec2 builtAnchor_, builtConnectedAnchor_;
    bool builtCollide_ = false;
    bool broken_ = false;
};

} // namespace eng

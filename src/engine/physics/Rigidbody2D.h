#pragma once
// A 2D rigid body: one Box2D body that carries the colliders of its object and of its children.
#include "../Component.h"
#include "../Data.h"
#include "../Math.h"
#include "Physics2D.h"

#include <limits>
#include <vector>

namespace eng {

enum class RigidbodyType2D { Dynamic, Kinematic, Static };
// Force: acts during the next fixed step. Impulse: changes the velocity at once.
enum class ForceMode2D { Force, Impulse };

// Body types in data: "Dynamic", "Kinematic", "Static" (or 0, 1, 2).
template <>
struct FieldIO<RigidbodyType2D> {
    static void read(const nlohmann::json& j, RigidbodyType2D& out, LoadContext& ctx);
};

class Rigidbody2D : public Component {
  public:
    ~Rigidbody2D() override;

    void onEnable() override;
    void onDisable() override;

    // Linear velocity in world units per second.
    Vec2 velocity() const;
    void setVelocity(Vec2 v);
    // Angular velocity in degrees per second (counter-clockwise positive).
    float angularVelocity() const;
    void setAngularVelocity(float degPerSecond);
    // A force acts during exactly the next fixed step; an impulse changes the velocity now.
    void addForce(Vec2 f, ForceMode2D mode = ForceMode2D::Force);
    void addImpulse(Vec2 impulse) { addForce(impulse, ForceMode2D::Impulse); }
    // Force at a world point (adds torque about the centre of mass).
    void addForceAtPosition(Vec2 f, Vec2 worldPoint, ForceMode2D mode = ForceMode2D::Force);
    void addTorque(float torque, ForceMode2D mode = ForceMode2D::Force);

    RigidbodyType2D bodyType() const { return type_; }
    void setBodyType(RigidbodyType2D t);
    bool isKinematic() const { return type_ == RigidbodyType2D::Kinematic; }
    // Switches between dynamic and kinematic.
    void setKinematic(bool k) { setBodyType(k ? RigidbodyType2D::Kinematic : RigidbodyType2D::Dynamic); }
    // A body that is not simulated takes no part in the world and writes nothing to its transform.
    bool simulated() const { return simulated_; }
    void setSimulated(bool s);
    // Total mass; collider densities only weigh the share of each collider.
    float mass() const { return mass_; }
    void setMass(float m);
    float gravityScale() const { return gravityScale_; }
    void setGravityScale(float g);
    float linearDrag() const { return linearDrag_; }
    void setLinearDrag(float d);
    float angularDrag() const { return angularDrag_; }
    void setAngularDrag(float d);
    bool freezeRotation() const { return freezeRotation_; }
    void setFreezeRotation(bool f);
    // Continuous collision against other moving bodies (fast projectiles).
    bool isBullet() const { return bullet_; }
    void setBullet(bool b);
    bool isSleeping() const;
    void wakeUp();

    // World pose of the body (the transform's when it has no body yet).
    Vec2 position() const;
    float rotation() const; // degrees
    // World centre of mass.
    Vec2 worldCenterOfMass() const;
    // Moves the body to a pose: kinematic bodies sweep there during the next step, others jump.
    void moveTo(Vec2 pos, float rotDeg);
    void movePosition(Vec2 pos) { moveTo(pos, rotation()); }

    // True while the body takes part in the world (not while the component is disabled or its object
    // inactive).
    bool inWorld() const { return body_ != nullptr; }
    // Colliders whose fixtures sit on this body now.
    const std::vector<Collider2D*>& attachedColliders() const { return colliders_; }

    template <class D>
    static void describe(D& d) {
        d.field("bodyType", &Rigidbody2D::type_)
            .field("simulated", &Rigidbody2D::simulated_)
            .field("mass", &Rigidbody2D::mass_, 0, 1e9)
            .field("linearDrag", &Rigidbody2D::linearDrag_, 0, 1e9)
            .field("angularDrag", &Rigidbody2D::angularDrag_, 0, 1e9)
            .field("gravityScale", &Rigidbody2D::gravityScale_, -1e6, 1e6)
            .field("freezeRotation", &Rigidbody2D::freezeRotation_)
            .field("bullet", &Rigidbody2D::bullet_)
            .field("velocity", &Rigidbody2D::velocity_)
            .field("angularVelocity", &Rigidbody2D::angularVelocity_, -1e9, 1e9);
    }

  private:
    friend class PhysicsWorld;
    friend class Collider2D;
    friend class Joint2D;
    friend struct Box2DAccess;
    // The Box2D body, or nullptr while the body is not in the world.
    b2Body* body() const { return body_; }
    // --- internals for the physics world
    BodySync sync;
    bool driving = false; // swept towards its transform during this step
    Vec2 savedVelocity;   // velocity to restore after a sweep
    float savedAngular = 0;
    Vec2 driveTarget{0, 0};
    float driveAngle = 0;
    int depth = 0; // hierarchy depth, for writing parents before children
    bool moving = false; // listed among this step's awake bodies
    size_t worldIndex = SIZE_MAX;
    void attachCollider(Collider2D* c);
    void detachCollider(Collider2D* c);
    // Recomputes mass data after fixtures or the body type changed.
    void applyMass();
    // The world is going away before this component.
    void worldLost();

    void createBody();
    void destroyBody();
    PhysicsWorld* world_ = nullptr;
    b2Body* body_ = nullptr;
    std::vector<Collider2D*> colliders_;
    RigidbodyType2D type_ = RigidbodyType2D::Dynamic;
    bool simulated_ = true;
    float mass_ = 1;
    float linearDrag_ = 0;
    float angularDrag_ = 0.05f;
    float gravityScale_ = 1;
    bool freezeRotation_ = false;
    bool bullet_ = false;
    Vec2 velocity_;             // initial value, and kept while there is no body
    float angularVelocity_ = 0; // degrees per second
    Vec2 pendingForce_;         // forces asked for before the body exists
    float pendingTorque_ = 0;
};

} // namespace eng

#pragma once
// The physics subsystem: one Box2D world stepped at the fixed rate, contact events, queries.
#include "../Engine.h"
#include "../Math.h"
#include "PhysicsDebugDraw.h"

#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <string>
#include <vector>

class b2World;
class b2Body;
class b2Fixture;
class b2Joint;
class b2Contact;

namespace eng {

class Collider2D;
class Rigidbody2D;
class Joint2D;
class PointEffector2D;

// Result of a ray cast; false when nothing was hit.
struct RaycastHit2D {
    Collider2D* collider = nullptr;   // first collider along the ray (triggers included)
    Vec2 point, normal;               // world hit point and surface normal
    float distance = 0, fraction = 0; // from the origin, and as a share of the cast distance
    explicit operator bool() const { return collider != nullptr; }
};

// Queries and settings of the running engine's physics world.
namespace Physics2D {
// First collider hit from `origin` along `direction` within `distance` (triggers included).
RaycastHit2D raycast(Vec2 origin, Vec2 direction, float distance = 1e6f);
// Every collider overlapping the circle (triggers included), each once.
std::vector<Collider2D*> overlapCircleAll(Vec2 centre, float radius);
// The collider of a simulated body that contains the point, or nullptr.
Collider2D* overlapPoint(Vec2 point);
Vec2 gravity();
void setGravity(Vec2 g);
// Stops (or, with `ignore` false, restores) contacts between two colliders while both stay enabled;
// a touching pair separates.
void ignoreCollision(Collider2D& a, Collider2D& b, bool ignore = true);
} // namespace Physics2D

// How a Box2D body and its object's transform were last agreed (internal bookkeeping).
struct BodySync {
    unsigned chainVersion = 0; // sum of the transform versions from the object up to its root
    Affine shape;              // the object's world matrix expressed in the body frame (scale, mirroring)
    Vec2 lastPos{0, 0};        // pose last written to (or read from) the transform
    float lastAngle = 0;
    bool force = false; // read the transform at the next step whatever the versions say
};

// Sum of transform versions from `o` up to (not including) `stop`; changes whenever one of them moves.
unsigned chainVersion(const GameObject& o, const GameObject* stop = nullptr);

class PhysicsWorld : public Subsystem {
  public:
    explicit PhysicsWorld(Engine& engine);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // The running engine's physics world, or nullptr.
    static PhysicsWorld* current();

    // One fixed step: transforms in, forces, Box2D step, poses out, joint breaks, queued events.
    void fixedStep(float dt) override;
    void parentChanged(GameObject& o) override;
    // With nothing left in the world, a new scene gets a new Box2D world: the order Box2D finds
    // contacts in follows its proxy numbers, which a world that held bodies before hands out
    // differently from a fresh one.
    void sceneLoaded(Scene& s) override;

    Vec2 gravity() const;
    void setGravity(Vec2 g);
    // Number of fixed steps taken so far.
    long long stepCount() const { return steps_; }

    RaycastHit2D raycast(Vec2 origin, Vec2 direction, float distance);
    void ignoreCollision(const Collider2D& a, const Collider2D& b, bool ignore);
    bool ignores(const Collider2D* a, const Collider2D* b) const;
    std::vector<Collider2D*> overlapCircleAll(Vec2 centre, float radius);
    Collider2D* overlapPoint(Vec2 point);

    // Appends colliders, triggers (own colour), joints and last step's contact points.
    void debugDrawInto(std::vector<DebugShape>& out);

    // Builds pending fixtures and joints now (done before every step and query).
    void flush();

  private:
    friend class Collider2D;
    friend class Rigidbody2D;
    friend class Joint2D;
    friend class PointEffector2D;
    friend struct Box2DAccess;
    b2World& world() { return *world_; }
    // --- internals for the physics components
    void addBody(Rigidbody2D* rb);
    void removeBody(Rigidbody2D* rb);
    void addCollider(Collider2D* c);
    void removeCollider(Collider2D* c);
    void addJoint(Joint2D* j);
    void removeJoint(Joint2D* j);
    void addEffector(PointEffector2D* e);
    void removeEffector(PointEffector2D* e);
    // Queues a collider for (re)attachment at the next flush.
    void markDirty(Collider2D* c);
    // Queues every collider in the subtree (a body appeared or went, or the hierarchy changed).
    void markSubtreeDirty(GameObject& root);
    b2Body* groundBody() const { return ground_; }
    float fixedDeltaTime() const;
    // While set, fixtures being destroyed are about to be rebuilt: touching pairs do not re-enter.
    void setRebuilding(bool on) { rebuilding_ = on; }
    bool rebuilding() const { return rebuilding_; }
    // Contact bookkeeping from the Box2D listener.
    void contactBegan(b2Contact* c);
    void contactEnded(b2Contact* c);
    // Drops remembered touches of a collider that leaves the world.
    void forgetPairs(const Collider2D* c);

    // Lists with an index kept in each item, for constant-time removal.
    template <class T>
    static void addIndexed(std::vector<T*>& v, T* item);
    template <class T>
    static void removeIndexed(std::vector<T*>& v, T* item);

    struct PendingEvent {
        Ref<Collider2D> a, b;
        Ref<Rigidbody2D> rbA, rbB;
        bool trigger = false;
        int pointCount = 0;
        Vec2 points[2];
        Vec2 velA, velB;
    };
    using PairKey = std::pair<const Collider2D*, const Collider2D*>;
    static PairKey key(const Collider2D* a, const Collider2D* b) {
        return a < b ? PairKey{a, b} : PairKey{b, a};
    }

    void syncBodiesIn(float dt);
    void syncFollowersIn();
    void checkColliderShapes();
    void collectAwake();
    void applyEffectors();
    void landDrivenBodies();
    void writeBodiesOut();
    void checkJointBreaks();
    void deliverEvents();
    void sortBodies();
    void deliverTo(GameObject* o, Hook hook, const std::function<void(Component&)>& fn);

    class Listener;
    Engine& engine_;
    std::unique_ptr<b2World> world_;
    std::unique_ptr<Listener> listener_;
    b2Body* ground_ = nullptr;
    void makeWorld(Vec2 gravity);
    std::vector<Rigidbody2D*> bodies_;
    bool bodiesSorted_ = true;
    std::vector<Collider2D*> colliders_;
    std::vector<Collider2D*> dirty_;
    std::vector<Joint2D*> joints_;
    std::vector<PointEffector2D*> effectors_;
    std::vector<Rigidbody2D*> written_;
    std::vector<Rigidbody2D*> moving_;  // bodies awake before or after this step
    std::vector<Rigidbody2D*> driving_; // kinematic bodies swept during this step
    bool nestedBodies_ = false;         // some body sits below another object
    // Transform::changeCount() when bodies and transforms last agreed: while it stays, no transform
    // needs reading into the world. `forced_`: some body or collider asked to be read anyway.
    unsigned long long agreedChanges_ = ~0ull;
    bool forced_ = true;
    std::vector<PendingEvent> events_;
    struct PairHash {
        size_t operator()(const PairKey& k) const {
            return std::hash<const void*>()(k.first) * 31 + std::hash<const void*>()(k.second);
        }
    };
    std::unordered_set<PairKey, PairHash> ignored_;       // pairs that never make contacts
    std::unordered_map<PairKey, int, PairHash> touching_; // touching Box2D contacts per collider pair
    std::map<PairKey, long long> lingering_;              // pairs whose fixtures were rebuilt while touching
    bool rebuilding_ = false;
    long long steps_ = 0;
};

// The Box2D library the process runs on ("2.4.1"): what a replay's build id names.
std::string physicsLibraryVersion();

} // namespace eng

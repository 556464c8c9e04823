#pragma once
// Physics test helpers: a headless engine stepped one fixed step per frame, and a contact recorder.
#include "../engine/Fixture.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/DistanceJoint2D.h"
#include "engine/physics/HingeJoint2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/PointEffector2D.h"
#include "engine/physics/PolygonCollider2D.h"
#include "engine/physics/Rigidbody2D.h"

#include <string>
#include <vector>

namespace test {

// Records the contact and trigger events its object receives.
struct ContactLog : eng::Component {
    std::vector<eng::Collision2D> collisions;
    std::vector<std::string> triggers; // names of the other colliders' objects
    void onCollisionEnter(const eng::Collision2D& c) override { collisions.push_back(c); }
    void onTriggerEnter(eng::Collider2D& other) override { triggers.push_back(other.gameObject().name); }
};

struct PhysicsTest : EngineFixture {
    eng::PhysicsWorld& world() { return *engine->subsystem<eng::PhysicsWorld>(); }
    // One frame of exactly one fixed step each.
    void steps(int n) {
        for (int i = 0; i < n; ++i)
            engine->step(0.02f);
    }
    // Loads a scene made of the given object nodes (a JSON list body).
    void objects(const std::string& nodes) { load("t", R"({"name":"t","objects":[)" + nodes + "]}"); }
    eng::GameObject* obj(const std::string& path) {
        eng::GameObject* o = engine->find(path);
        EXPECT_NE(o, nullptr) << path;
        return o;
    }
    template <class T>
    T* comp(const std::string& path) {
        eng::GameObject* o = obj(path);
        return o ? o->getComponent<T>() : nullptr;
    }
    eng::Vec2 pos(const std::string& path) { return obj(path)->transform().position(); }
};

// A floor whose top is at y = 0, from x = -20 to 20.
inline const char* kGround =
    R"({"name":"Ground","position":[0,-0.5],"components":[{"type":"BoxCollider2D","size":[40,1]}]})";

} // namespace test

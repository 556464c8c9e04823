/*
 * Builds the plain named boxes the object tests use as walls and targets, with an optional body
 * added before the collider.
 */
#include "ObjectsFixture.h"

#include "engine/physics/BoxCollider2D.h"

namespace test {

eng::GameObject* ObjectsFixture::box(const std::string& name, eng::Vec2 at, eng::Vec2 size, const char* body,
                                     bool trigger) {
    eng::GameObject* o = engine->createObject(name);
    o->transform().setPosition(at);
    if (body) {
        auto* rb = o->addComponent<eng::Rigidbody2D>();
        std::string b = body;
        // Any text other than Kinematic or Static gives a dynamic body, misspelt names included.
        rb->setBodyType(b == "Kinematic" ? eng::RigidbodyType2D::Kinematic
                        : b == "Static"  ? eng::RigidbodyType2D::Static
                                         : eng::RigidbodyType2D::Dynamic);
    }
    auto* c = o->addComponent<eng::BoxCollider2D>();
    c->size = size;
    c->setTrigger(trigger);
    return o;
}

} // namespace test

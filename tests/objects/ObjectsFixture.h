#pragma once
// Level-object fixtures: the game fixture's headless engine on the real assets, a small stage scene
// from tests/objects/fixtures, templates placed at run time, and the physics deciding every contact.
#include "../game/GameFixture.h"
#include "engine/physics/Rigidbody2D.h"

namespace test {

struct ObjectsFixture : GameFixture {
    void SetUp() override {
        GameFixture::SetUp();
        stage("Stage");
    }
    void stage(const std::string& name) {
        std::string file = QUIVER_TEST_DATA; // appended in steps: GCC 12 warns falsely on a + chain
        file.append("/objects/fixtures/").append(name).append(".json");
        engine->loadSceneNow(file);
        engine->runFrames(1);
    }
    // A template placed in the scene, its hooks run.
    eng::GameObject* place(const std::string& tmpl, eng::Vec2 at, float rotation = 0) {
        eng::GameObject* o = eng::instantiate(eng::TemplateRef(tmpl), at, rotation);
        EXPECT_NE(o, nullptr) << tmpl;
        return o;
    }
    // A plain object with a box collider (and a body of the given kind when `body` is set).
    eng::GameObject* box(const std::string& name, eng::Vec2 at, eng::Vec2 size, const char* body = nullptr,
                         bool trigger = false);
    void launch(eng::GameObject* o, eng::Vec2 velocity) {
        if (auto* rb = o->getComponent<eng::Rigidbody2D>()) rb->setVelocity(velocity);
    }
    void frames(int n) { engine->runFrames(n); }
};

} // namespace test

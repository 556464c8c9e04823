#pragma once
// Level-object fixtures: a headless engine on the real assets, a small stage scene, templates placed
// at run time, and the physics deciding every contact.
#include "engine/Data.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/Time.h"
#include "engine/io/Input.h"
#include "engine/io/PrefsStore.h"
#include "engine/physics/Rigidbody2D.h"
#include "game/Pyxa_EnemyScript.h"
#include "game/Pyxa_GameManager.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace test {

struct ObjectsFixture : ::testing::Test {
    std::unique_ptr<eng::Engine> engine;
    std::string dataDir;
    int sink = -1;
    std::vector<std::string> lines;

    void SetUp() override {
        dataDir = (std::filesystem::temp_directory_path() /
                   ("quiver-objects-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                      .string();
        std::filesystem::remove_all(dataDir);
        std::filesystem::create_directories(dataDir);
        eng::platform::setDataDir(dataDir);
        eng::PrefsStore::global().open(dataDir);
        eng::log::setStdout(false);
        sink = eng::log::addSink([this](eng::log::Level, std::string_view l) { lines.emplace_back(l); });
        eng::Input::reset();
        engine = std::make_unique<eng::Engine>();
        engine->loadBuildList(engine->assetsDir() + "/build.json");
        load("Stage");
    }
    void TearDown() override {
        engine.reset();
        eng::log::removeSink(sink);
        eng::log::setStdout(true);
        eng::PrefsStore::global().close();
        std::filesystem::remove_all(dataDir);
    }
    void load(const std::string& name) {
        engine->loadSceneNow(std::string(QUIVER_TEST_DATA) + "/objects/fixtures/" + name + ".json");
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
    Pyxa_GameManager& gm() { return *engine->findObjectOfType<Pyxa_GameManager>(); }
    void seconds(double s) { engine->runSeconds(s); }
    void frames(int n) { engine->runFrames(n); }
};

} // namespace test

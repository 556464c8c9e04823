#pragma once
// Level fixtures: a headless engine on the real assets, fixture scenes from tests/game/fixtures.
#include "ads/BaseZandro.h"
#include "engine/Data.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/Time.h"
#include "engine/io/Input.h"
#include "engine/io/PrefsStore.h"
#include "engine/render/Camera.h"
#include "game/Pyxa_EnemyScript.h"
#include "game/Pyxa_GameManager.h"
#include "game/Pyxa_InGameUI.h"
#include "game/Pyxa_PlayerController.h"
#include "game/Pyxa_SoundControl.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace test {

struct GameFixture : ::testing::Test {
    std::unique_ptr<eng::Engine> engine;
    std::vector<std::string> lines;
    int sink = -1;
    std::string dataDir;

    void SetUp() override {
        dataDir = (std::filesystem::temp_directory_path() /
                   ("quiver-game-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                      .string();
        std::filesystem::remove_all(dataDir);
        std::filesystem::create_directories(dataDir);
        engine = std::make_unique<eng::Engine>(); // its own input, settings, data folder and store
        eng::platform::setDataDir(dataDir);
        eng::PrefsStore::global().open(dataDir);
        eng::log::setStdout(false);
        sink = eng::log::addSink([this](eng::log::Level, std::string_view l) { lines.emplace_back(l); });
        engine->loadBuildList(engine->assetsDir() + "/build.json");
    }
    void TearDown() override {
        engine.reset();
        eng::log::removeSink(sink);
        eng::log::setStdout(true);
        std::filesystem::remove_all(dataDir);
    }
    // Loads a fixture scene of tests/game/fixtures (or a build-list scene by name).
    void load(const std::string& name) {
        std::string f = QUIVER_TEST_DATA; // built by appending: GCC 12 warns falsely on a + chain here
        f += "/game/fixtures/" + name + ".json";
        engine->loadSceneNow(std::filesystem::exists(f) ? f : name);
    }
    Pyxa_GameManager& gm() { return *engine->findObjectOfType<Pyxa_GameManager>(); }
    Pyxa_InGameUI& hud() { return *engine->findObjectOfType<Pyxa_InGameUI>(); }
    Pyxa_PlayerController& bow() { return *engine->findObjectOfType<Pyxa_PlayerController>(); }
    int count(const std::string& line) const {
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    void seconds(double s) { engine->runSeconds(s); }
    // A press and release at a widget's centre, through the pointer path of a real click.
    void click(const std::string& path) {
        auto at = eng::Input::locateWidget(path);
        ASSERT_TRUE(at.has_value()) << path;
        eng::Input::queue({eng::InputEvent::Kind::PointerDown, *at, {}});
        engine->runFrames(1);
        eng::Input::queue({eng::InputEvent::Kind::PointerUp, *at, {}});
        engine->runFrames(1);
    }
    // A pointer drag between two world points, one frame per step, as a player aims.
    void drag(eng::Vec2 from, eng::Vec2 to, int steps = 5) {
        using K = eng::InputEvent::Kind;
        eng::Input::queue({K::PointerDown, eng::worldToScreen(from), {}});
        engine->runFrames(1);
        for (int i = 1; i <= steps; ++i) {
            eng::Input::queue(
                {K::PointerMove, eng::worldToScreen(from + (to - from) * (float(i) / steps)), {}});
            engine->runFrames(1);
        }
        eng::Input::queue({K::PointerUp, eng::worldToScreen(to), {}});
        engine->runFrames(1);
    }
};

} // namespace test

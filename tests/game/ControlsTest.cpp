// Keys and gamepads at the bow: level 1 won by keys alone and by a gamepad alone (scripted, and
// through SDL's game-controller path on a virtual pad), the key aim's rules, and the keys left to
// an open panel.
#include "GameFixture.h"
#include "../support/Headless.h"
#include "engine/io/Gamepad.h"
#include "engine/io/ScriptedInput.h"
#include "engine/ui/Focus.h"

#include <SDL.h>

#include <cmath>

using namespace eng;

namespace {

std::string input(const std::string& name) { return std::string(QUIVER_TEST_DATA) + "/game/fixtures/input/" + name; }

struct Controls : test::GameFixture {
    void key(const std::string& k, int frames = 1) {
        Input::queue({InputEvent::Kind::KeyDown, {}, k});
        engine->runFrames(frames);
        Input::queue({InputEvent::Kind::KeyUp, {}, k});
        engine->runFrames(1);
    }
    void axis(const char* name, float v) { Input::queue({InputEvent::Kind::PadAxis, {}, name, v}); }
    void button(const char* name) {
        Input::queue({InputEvent::Kind::PadDown, {}, name});
        engine->runFrames(1);
        Input::queue({InputEvent::Kind::PadUp, {}, name});
        engine->runFrames(1);
    }
};

} // namespace

TEST(ControlsRun, LevelOneIsWonByKeysAloneAndByAGamepadAlone) {
    std::string dir = (std::filesystem::temp_directory_path() / ("quiver-controls-" + std::to_string(::getpid()))).string();
    for (const char* file : {"Level1Keyboard.json", "Level1Gamepad.json"}) {
        std::filesystem::remove_all(dir);
        auto r = test::runResult("--scene Level1 --seconds 8 --input " + input(file), dir);
        ASSERT_FALSE(r.is_null()) << file;
        EXPECT_TRUE(r["game"]["gamewin"].get<bool>()) << file << ": " << r.dump();
        EXPECT_EQ(r["game"]["KnifeOfLevel"], 2) << file << ": one arrow";
    }
    std::filesystem::remove_all(dir);
}

// The gamepad input file played on a virtual SDL controller: SDL's game-controller API reads it back,
// so the shot goes through the same path a real pad's does.
TEST_F(Controls, AVirtualControllerDrivesTheBowThroughSdl) {
    ASSERT_TRUE(Gamepads::start());
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Quiver test pad";
    int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* joy = SDL_JoystickOpen(index);
    ASSERT_NE(joy, nullptr) << SDL_GetError();
    ASSERT_TRUE(SDL_IsGameController(index));

    load("Level1");
    engine->runFrames(1);
    EXPECT_EQ(Gamepads::connected(), 1);
    ScriptedInput script = ScriptedInput::fromFile(input("Level1Gamepad.json"));
    int queuedDirectly = 0;
    script.setPadSink([&](const InputEvent& e) {
        if (e.kind == InputEvent::Kind::PadAxis) {
            auto a = SDL_GameControllerGetAxisFromString(e.value.c_str());
            SDL_JoystickSetVirtualAxis(joy, a, static_cast<Sint16>(std::lround(e.amount * 32767)));
        } else {
            auto b = SDL_GameControllerGetButtonFromString(e.value.c_str());
            SDL_JoystickSetVirtualButton(joy, b, e.kind == InputEvent::Kind::PadDown);
        }
    });
    Input::setRecorder([&](const InputEvent& e) {
        queuedDirectly += e.kind == InputEvent::Kind::PadDown && e.value == "a";
    });
    for (int f = 0; f < 8 * 60 && !gm().gamewin; ++f) {
        ASSERT_FALSE(script.feed(engine->time.unscaledTime + 1.0 / 60).has_value());
        engine->runFrames(1);
    }
    Input::setRecorder(nullptr);
    EXPECT_TRUE(gm().gamewin);
    EXPECT_EQ(gm().KnifeOfLevel, 2);
    EXPECT_EQ(queuedDirectly, 1) << "the a press came from SDL's controller state";
    SDL_JoystickClose(joy);
    SDL_JoystickDetachVirtual(index);
    engine->runFrames(1);
    EXPECT_EQ(Gamepads::connected(), 0);
}

TEST_F(Controls, KeysAimLikeADragFromTheLaunchPoint) {
    load("Open");
    engine->runFrames(2);
    int arrows = gm().KnifeOfLevel;
    // The first press shows the aim kept from the last shot and does not shoot.
    key("Space");
    EXPECT_TRUE(bow().keyAiming());
    EXPECT_TRUE(bow().Aiming->activeSelf());
    EXPECT_NEAR(bow().length, 0.5f, 1e-4);
    EXPECT_NEAR(normalizeDegrees(bow().aimObject->transform().rotation()), 45, 1e-3);
    EXPECT_EQ(gm().KnifeOfLevel, arrows);
    // Held keys turn at a fixed rate: 30 frames of Down lower the aim by 22.5 degrees.
    key("Down", 30);
    EXPECT_NEAR(bow().keyElevation, 45 - 22.5f - 0.75f, 0.8f); // the release frame may count once more
    // The strength never drops below 0, and a shot under 0.2 launches nothing (as a short drag).
    key("A", 90);
    EXPECT_EQ(bow().keyStrength, 0);
    key("Space");
    EXPECT_EQ(gm().KnifeOfLevel, arrows);
    EXPECT_FALSE(bow().keyAiming());
    // A full-strength shot launches.
    key("D", 150);
    key("Space");
    EXPECT_EQ(gm().KnifeOfLevel, arrows - 1);
    EXPECT_FALSE(bow().Aiming->activeSelf());
}

TEST_F(Controls, ALeftFacingArcherAimsOnlyInItsSectorAndTheStickSpringsBackWithoutLosingTheAim) {
    load("FacingLeft");
    engine->runFrames(2);
    key("Up", 120); // far past the sector's top
    EXPECT_EQ(bow().keyElevation, 60);
    EXPECT_NEAR(normalizeDegrees(bow().aimObject->transform().rotation()), 300, 1e-3); // 120 - 180
    // The stick up-left (the archer's forward side) at 30 degrees, then let go in two frames.
    axis("leftx", -0.78f), axis("lefty", -0.45f);
    engine->runFrames(1);
    EXPECT_NEAR(bow().keyElevation, 30, 0.5f);
    float strength = bow().keyStrength;
    axis("leftx", -0.3f), axis("lefty", -0.17f);
    engine->runFrames(1);
    axis("leftx", 0), axis("lefty", 0);
    engine->runFrames(1);
    EXPECT_NEAR(bow().keyElevation, 30, 0.5f);
    EXPECT_EQ(bow().keyStrength, strength);
}

TEST_F(Controls, AnOpenPanelTakesTheKeysFromTheBowAndStartPauses) {
    load("Open");
    engine->runFrames(2);
    int arrows = gm().KnifeOfLevel;
    button("start");
    ASSERT_TRUE(hud().PauseUi->activeSelf());
    EXPECT_TRUE(Focus::navigating());
    key("Up");
    EXPECT_TRUE(Focus::shown()) << "the first key shows the focus";
    EXPECT_EQ(Focus::focused(), hud().PauseUi->find("ResumeButton")->getComponent<Selectable>());
    key("Space"); // presses Resume, and the running bow does not take that press
    EXPECT_FALSE(hud().PauseUi->activeSelf());
    EXPECT_FALSE(Focus::navigating());
    EXPECT_FALSE(bow().keyAiming());
    EXPECT_EQ(gm().KnifeOfLevel, arrows);
    button("start");
    EXPECT_TRUE(hud().PauseUi->activeSelf());
    button("start");
    EXPECT_FALSE(hud().PauseUi->activeSelf());
    // The pad's b is Escape: it pauses too.
    button("b");
    EXPECT_TRUE(hud().PauseUi->activeSelf());
}

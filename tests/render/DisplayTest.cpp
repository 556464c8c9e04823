// The window backend under SDL's offscreen video driver: device events become input, resizes letterbox.
#include "RenderFixture.h"

#include "engine/Runner.h"
#include "engine/Settings.h"
#include "engine/io/Input.h"

#include <cstring>
#include <cstdlib>

namespace {

using eng::Vec2;

// Records application pause notifications.
class PauseProbe : public eng::Component {
  public:
    // One entry per call, in order, so repeated notifications show up as well as wrong ones.
    std::vector<bool> seen;
    void onApplicationPause(bool paused) override { seen.push_back(paused); }
};

struct DisplayTest : test::RenderFixture {
    const eng::DisplayBackend* display = nullptr;
    SDL_Window* window = nullptr;
    void SetUp() override {
        // SDL reads this when its video subsystem starts, so it comes before the rest of the
        // setup. The 0 keeps a driver already chosen in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        RenderFixture::SetUp();
        eng::Input::reset();
        display = eng::displayBackend();
        ASSERT_NE(display, nullptr);
        eng::RunOptions o;
        o.headless = false;
        std::string err;
        ASSERT_TRUE(display->open(*engine, o, err)) << err;
        ASSERT_NE(eng::gfx::renderer(), nullptr);
        window = SDL_RenderGetWindow(eng::gfx::renderer());
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        // TearDown also runs when an assertion stops SetUp early, so display may still be null.
        // The backend closes before the base teardown because it takes the engine.
        if (display) display->close(*engine);
        eng::Input::reset();
        eng::Screen::setSize(1280, 720);
        eng::RenderSystem::setDebugDraw(false);
        RenderFixture::TearDown();
    }
    // The event is taken by value and SDL copies it into its queue, so callers can reuse or drop
    // theirs.
    void push(SDL_Event e) {
        e.common.timestamp = SDL_GetTicks();
        SDL_PushEvent(&e);
    }
    // SDL_Event is a union, so the coordinates go into the member that matches the type. They are
    // window pixels, counted from the window's corner and not from the letterboxed picture's.
    void mouse(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = SDL_GetWindowID(window);
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.windowID = SDL_GetWindowID(window);
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
        }
        push(e);
    }
    void key(Uint32 type, SDL_Keycode k) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = k;
        push(e);
    }
    // Events are pumped before the step, so input pushed by a test is visible once frame()
    // returns. A failed assertion here leaves only this helper, not the calling test.
    void frame() {
        ASSERT_TRUE(display->pumpEvents(*engine));
        engine->step(1.0f / 60);
    }
};

TEST_F(DisplayTest, WindowStartsAtTheDesignSize) {
    EXPECT_EQ(eng::Screen::width(), 1280);
    EXPECT_EQ(eng::Screen::height(), 720);
    EXPECT_EQ(std::string(SDL_GetWindowTitle(window)), "Quiver");
}

TEST_F(DisplayTest, ResizeLetterboxesAndPointerStaysInWorldUnits) {
    loadObjects("");
    // The first size is too tall and gets bars above and below, the second is too wide and gets
    // them at the sides, and the last fits exactly.
    for (auto [w, h] : {std::pair{1000, 1000}, {1600, 600}, {1280, 720}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        SDL_SetWindowSize(window, w, h);
        frame();
        int vw = eng::Screen::width(), vh = eng::Screen::height();
        EXPECT_NEAR(static_cast<double>(vw) / vh, 16.0 / 9.0, 0.01);
        // The picture is as large as the window allows, so at least one side fills it.
        EXPECT_TRUE(vw == w || vh == h);
        // The window's centre is the world origin; its top edge inside the picture is y = 15.
        mouse(SDL_MOUSEBUTTONDOWN, w / 2, h / 2);
        frame();
        EXPECT_TRUE(eng::Input::pointerDown());
        Vec2 world = eng::screenToWorld(eng::Input::pointerPosition());
        // At 720 pixels for 30 units a pixel is about 0.04 units, so the tolerance covers rounding
        // by a pixel or two.
        EXPECT_NEAR(world.x, 0, 0.1);
        EXPECT_NEAR(world.y, 0, 0.1);
        // Half the spare height is the top bar: a picture 563 high in a 1000 by 1000 window starts
        // at 218. The release also readies the pointer for a new press at the next size.
        mouse(SDL_MOUSEMOTION, w / 2, (h - vh) / 2);
        mouse(SDL_MOUSEBUTTONUP, w / 2, (h - vh) / 2);
        frame();
        EXPECT_TRUE(eng::Input::pointerUp());
        EXPECT_NEAR(eng::screenToWorld(eng::Input::pointerPosition()).y, 15, 0.1);
    }
}

TEST_F(DisplayTest, KeysTextAndToggles) {
    loadObjects("");
    // F3 is a development aid, on with its setting (see also the window keys test).
    eng::Settings::get().mergeJson({{"developer", {{"physicsOverlayKey", true}}}});
    key(SDL_KEYDOWN, SDLK_a);
    key(SDL_KEYDOWN, SDLK_ESCAPE);
    key(SDL_KEYDOWN, SDLK_F3);
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    // Two characters but three bytes in UTF-8, so the text must pass through undamaged by
    // byte-wise handling.
    std::strcpy(t.text.text, "hé");
    push(t);
    frame();
    EXPECT_TRUE(eng::Input::keyDown("A"));
    EXPECT_TRUE(eng::Input::keyDown("Escape"));
    EXPECT_TRUE(eng::Input::keyDown("F3"));
    EXPECT_EQ(eng::Input::textEntered(), "hé");
    EXPECT_TRUE(eng::RenderSystem::debugDraw());
    eng::Settings::get().mergeJson({{"developer", {{"physicsOverlayKey", false}}}});
    key(SDL_KEYUP, SDLK_a);
    key(SDL_KEYDOWN, SDLK_RETURN);
    key(SDL_KEYDOWN, SDLK_BACKSPACE);
    key(SDL_KEYDOWN, SDLK_SPACE);
    key(SDL_KEYDOWN, SDLK_LEFT);
    frame();
    // A was released, while Escape got no key-up and so still counts as held a frame later.
    EXPECT_FALSE(eng::Input::key("A"));
    EXPECT_TRUE(eng::Input::key("Escape"));
    for (const char* k : {"Return", "Backspace", "Space", "Left"})
        EXPECT_TRUE(eng::Input::keyDown(k)) << k;
}

TEST_F(DisplayTest, FocusPausesTheApplicationAndQuitEnds) {
    loadObjects(R"({"name":"P"})");
    auto* probe = engine->find("P")->addComponent<PauseProbe>();
    SDL_Event w{};
    w.type = SDL_WINDOWEVENT;
    w.window.windowID = SDL_GetWindowID(window);
    for (Uint8 ev : {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_FOCUS_GAINED}) {
        w.window.event = ev;
        push(w);
    }
    frame();
    // Losing focus and then being minimised gives a single pause: a notification comes only when
    // the state changes.
    EXPECT_EQ(probe->seen, (std::vector<bool>{true, false}));
    SDL_Event q{};
    q.type = SDL_QUIT;
    push(q);
    // Pumped directly because false is the signal to end, which frame() would report as a failure.
    EXPECT_FALSE(display->pumpEvents(*engine));
}

TEST_F(DisplayTest, CaptureDrawsTheWindowFrame) {
    image("Red", 20, 20, {test::kRed}, R"({"pixelsPerUnit": 10})");
    loadObjects(R"({"name":"A","components":[{"type":"SpriteRenderer","sprite":"Red"}]})");
    std::string png = assets + "/win/shot.png";
    ASSERT_TRUE(display->capture(*engine, png));
    SDL_Surface* s = IMG_Load(png.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->w, 1280);
    EXPECT_EQ(s->h, 720);
    // The sprite is 20 / 10 = 2 units wide, or 48 pixels at 24 pixels per unit, so the centre lies
    // well inside it.
    EXPECT_EQ(test::pixel(s, 640, 360), test::kRed);
    // IMG_Load hands its surface to the caller, who has to free it.
    SDL_FreeSurface(s);
}

} // namespace

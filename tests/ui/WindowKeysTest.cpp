// The window's own keys and memory: F3 only with the developer flag, F11 and the stored size and
// full-screen state, on SDL's offscreen video driver.
#include "UiFixture.h"
#include "engine/Log.h"
#include "engine/Runner.h"
#include "engine/Settings.h"
#include "engine/io/PrefsStore.h"
#include "engine/io/WindowState.h"
#include "engine/render/RenderSystem.h"

#include <SDL.h>

#include <filesystem>

using namespace eng;

namespace {

// Gives a test its own prefs directory and a copy of the log lines. TearDown undoes what would
// outlive the fixture: the log sink, the open store, the developer setting and debug drawing.
struct WindowKeys : test::UiFixture {
    std::string dir;
    std::vector<std::string> lines;
    int sink = -1;
    void SetUp() override {
        test::UiFixture::SetUp();
        // The process id keeps test processes that run side by side out of each other's folder;
        // clearing it first drops what an earlier process with the same id left.
        dir = (std::filesystem::temp_directory_path() / ("quiver-window-" + std::to_string(::getpid()))).string();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        PrefsStore::global().open(dir);
        sink = log::addSink([this](log::Level, std::string_view l) { lines.emplace_back(l); });
    }
    void TearDown() override {
        // The sink's lambda holds `this`, so it has to go before the fixture does.
        log::removeSink(sink);
        PrefsStore::global().close();
        std::filesystem::remove_all(dir);
        Settings::get().mergeJson({{"developer", {{"physicsOverlayKey", false}}}});
        RenderSystem::setDebugDraw(false);
        test::UiFixture::TearDown();
    }
    void keyPress(SDL_Keycode k) {
        SDL_Event ev{};
        ev.type = SDL_KEYDOWN;
        ev.key.keysym.sym = k;
        SDL_PushEvent(&ev);
        ev.type = SDL_KEYUP;
        SDL_PushEvent(&ev);
        // Down and up are both queued before this one pump, so a press and its release are handled
        // together.
        ASSERT_TRUE(displayBackend()->pumpEvents(*engine));
    }
};

} // namespace

TEST_F(WindowKeys, TheWindowOpensAsStoredAndF3NeedsTheDeveloperFlag) {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!driver || std::string(driver) != "offscreen") GTEST_SKIP() << "needs SDL_VIDEODRIVER=offscreen";
    // Stored before the window opens, because opening is what picks it up: the log line checked
    // below has to say 1000x600.
    WindowState::saveSize(1000, 600);
    RunOptions o;
    std::string err;
    const DisplayBackend* d = displayBackend();
    ASSERT_TRUE(d && d->open(*engine, o, err)) << err;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Window 1000x600"), lines.end());

    keyPress(SDLK_F3);
    EXPECT_FALSE(RenderSystem::debugDraw()) << "a player's F3 does nothing";
    Settings::get().mergeJson({{"developer", {{"physicsOverlayKey", true}}}});
    keyPress(SDLK_F3);
    EXPECT_TRUE(RenderSystem::debugDraw());

    keyPress(SDLK_F11);
    EXPECT_TRUE(WindowState::fullscreen());
    EXPECT_TRUE(WindowState::saved().fullscreen) << "kept for the next run";
    d->close(*engine);
    // A stored size too small for the game is not used.
    WindowState::saveSize(100, 100);
    // Still the width stored at the start: the refused 100 did not replace it.
    EXPECT_EQ(WindowState::saved().width, 1000);
}

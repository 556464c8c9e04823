/*
 * Round-trips a texture through a PNG file with FileController and takes a screenshot of a
 * headless engine. The fixture points the data folder below the test's assets, so pictures and
 * screenshots land there, and gathers logged warnings, which the tests count to tell a quiet
 * refusal from a reported failure. Images are compared pixel by pixel on raw 32-bit values.
 */
#include "storage/FileController.h"

#include "../engine/Fixture.h"
#include "StorageFixture.h"

#include <SDL.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;

// A headless engine with its own data folder.
struct FileControllerTest : test::EngineFixture {
    std::string data;
    LoggedWarnings logged;
    std::vector<std::string>& warnings = logged.lines;
    void SetUp() override {
        EngineFixture::SetUp();
        data = assets + "/data";
        eng::platform::setDataDir(data);
        eng::platform::dataDir(); // creates it
    }
    void TearDown() override {
        eng::platform::setDataDir("");
        EngineFixture::TearDown();
    }
};

// The pitch is in bytes and may exceed the row's width, so it is divided by 4 to step in Uint32
// units. Surfaces must have 32 bits per pixel; x and y are not checked.
Uint32 pixelAt(const SDL_Surface* s, int x, int y) {
    return static_cast<const Uint32*>(s->pixels)[y * (s->pitch / 4) + x];
}

// Sizes are compared first so that b is not read out of bounds. Raw equality also needs the same
// channel order in both surfaces.
bool samePixels(const eng::Texture& a, const eng::Texture& b) {
    if (a.width != b.width || a.height != b.height) return false;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (pixelAt(a.surface, x, y) != pixelAt(b.surface, x, y)) return false;
    return true;
}

TEST_F(FileControllerTest, ImageSavedAsPngLoadsBackPixelEqual) {
    // Every pixel different, with partial transparency.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 37, 21, 32, SDL_PIXELFORMAT_ARGB8888);
    // The largest red is 36 * 7 = 252 and the largest green 20 * 12 = 240, so neither overflows a
    // byte; alpha runs from 255 down to 199.
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
            static_cast<Uint32*>(s->pixels)[y * (s->pitch / 4) + x] =
                SDL_MapRGBA(s->format, x * 7, y * 12, (x * y) & 0xFF, 255 - x - y);
    auto original = eng::Texture::fromSurface(s);
    const std::string path = data + "/picture.png";
    EXPECT_FALSE(FileController::isHaveImg(path));
    EXPECT_EQ(FileController::LoadTextureFromFile(path), nullptr);

    ASSERT_TRUE(FileController::SaveTextureToFile(original.get(), path));
    EXPECT_TRUE(FileController::isHaveImg(path));
    auto loaded = FileController::LoadTextureFromFile(path);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(samePixels(*original, *loaded));
    EXPECT_EQ(loaded->file, path);

    // No texture does nothing; a file that is not an image loads as none, with one warning.
    EXPECT_FALSE(FileController::SaveTextureToFile(nullptr, data + "/none.png"));
    EXPECT_FALSE(fs::exists(data + "/none.png"));
    EXPECT_TRUE(warnings.empty());
    std::ofstream(data + "/broken.png") << "\x89PNG\r\n\x1a\n truncated";
    EXPECT_EQ(FileController::LoadTextureFromFile(data + "/broken.png"), nullptr);
    EXPECT_EQ(warnings.size(), 1u);
    EXPECT_FALSE(FileController::SaveTextureToFile(original.get(), data + "/no/such/folder.png"));
    EXPECT_EQ(warnings.size(), 2u);
}

TEST_F(FileControllerTest, ScreenshotGoesInsideTheDataFolder) {
    load("Shot", R"({"name":"Shot","objects":[
        { "name": "Main Camera", "components": [ { "type": "Camera", "backgroundColor": "#3366CC" } ] }]})");
    std::vector<std::string> infos;
    // Added after the scene has loaded, so its log lines are not gathered, and removed right after
    // the call because it refers to the local `infos`.
    int infoSink = eng::log::addSink([&](eng::log::Level level, std::string_view line) {
        if (level == eng::log::Level::Info) infos.emplace_back(line);
    });
    const std::string path = FileController::TakeScreenShot();
    eng::log::removeSink(infoSink);
    EXPECT_EQ(infos, std::vector<std::string>{data});
    ASSERT_FALSE(path.empty());
    const std::string name = fs::path(path).filename().string();
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(data));
    ASSERT_TRUE(name.starts_with("Screenshot") && name.ends_with(".png")) << name;
    // Skips the 10 letters of "Screenshot"; stoi stops at the dot, so Screenshot407.png gives 407.
    const int number = std::stoi(name.substr(10));
    EXPECT_TRUE(number >= 0 && number < 1250) << name;

    engine->runFrames(1);
    auto shot = FileController::LoadTextureFromFile(path);
    ASSERT_NE(shot, nullptr);
    EXPECT_GT(shot->width, 0);
    Uint8 r, g, b;
    // The scene has nothing but a camera, so the centre pixel shows its background, #3366CC.
    SDL_GetRGB(pixelAt(shot->surface, shot->width / 2, shot->height / 2), shot->surface->format, &r, &g, &b);
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{0x33, 0x66, 0xCC}));
    EXPECT_TRUE(warnings.empty());
}

} // namespace

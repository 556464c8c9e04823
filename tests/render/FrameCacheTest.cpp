// The software frame cache draws the same pixels as drawing every frame whole: a body passing under a
// settled picture, a settled picture recoloured, a picture appearing and going, and whole levels.
#include "RenderFixture.h"

#include "engine/Log.h"
#include "engine/io/ScriptedInput.h"
#include "engine/render/SpriteRenderer.h"

#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

using test::kBlue;
using test::kGreen;
using test::kRed;

struct FrameCacheTest : test::RenderFixture {
    std::vector<Uint32> pixels() {
        SDL_Surface* s = draw();
        std::vector<Uint32> out(static_cast<size_t>(s->w * s->h));
        for (int y = 0; y < s->h; ++y)
            std::memcpy(&out[static_cast<size_t>(y * s->w)], static_cast<Uint8*>(s->pixels) + y * s->pitch, s->w * 4u);
        return out;
    }

    // A settled backdrop, a dot over it, a body passing under the dot, a faded picture fading on and
    // one swinging to and fro; a recolour, a picture appearing and one going.
    void scene() {
        image("Wide", 64, 64, {kRed, kGreen, kBlue}, R"({"pixelsPerUnit": 16})");
        image("Dot", 8, 8, {kGreen}, R"({"pixelsPerUnit": 8})");
        loadObjects(R"({"name":"Back","components":[{"type":"SpriteRenderer","sprite":"Wide","sortingOrder":-5}]},
                   {"name":"Front","position":[2,0],"components":[{"type":"SpriteRenderer","sprite":"Dot","sortingOrder":5}]},
                   {"name":"Mover","position":[-12,0],"components":[{"type":"SpriteRenderer","sprite":"Dot","color":"#ff00ffff"}]},
                   {"name":"Fader","position":[6,3],"scale":[3,2],"components":[{"type":"SpriteRenderer","sprite":"Dot","color":"#ffffff80","sortingOrder":6}]},
                   {"name":"Swing","position":[-6,-3],"scale":[2,2],"components":[{"type":"SpriteRenderer","sprite":"Wide","color":"#80ff80c0","sortingOrder":7}]},
                   {"name":"Late","position":[0,4],"active":false,"components":[{"type":"SpriteRenderer","sprite":"Dot","sortingOrder":9}]})");
    }
    void play(int frame) {
        // Still for a while, then across the screen under Front, then still again.
        if (frame >= 40 && frame < 80) engine->find("Mover")->transform().setPosition({-12.0f + (frame - 40) * 0.5f, 0});
        if (frame >= 20 && frame < 60)
            engine->find("Fader")->getComponent<eng::SpriteRenderer>()->setColor({1, 1, 1, (frame - 20) / 40.0f});
        if (frame % 30 < 15) engine->find("Swing")->transform().setPosition({-6.0f + (frame % 15) * 0.37f, -3});
        if (frame == 90) engine->find("Back")->getComponent<eng::SpriteRenderer>()->setColor({1, 1, 0, 1});
        if (frame == 100) engine->find("Late")->setActive(true);
        if (frame == 110) engine->find("Front")->setActive(false);
        engine->runFrames(1);
    }
    static uint64_t digest(const std::vector<Uint32>& px) {
        uint64_t h = 1469598103934665603ull;
        for (Uint32 p : px)
            h = (h ^ p) * 1099511628211ull;
        return h;
    }
};

TEST_F(FrameCacheTest, DrawsWhatAWholeFrameDraws) {
    scene();
    auto* rs = engine->subsystem<eng::RenderSystem>();
    int fromLayer = 0, layers = 0;
    for (int frame = 0; frame < 120; ++frame) {
        SCOPED_TRACE(frame);
        play(frame);
        std::vector<Uint32> cached = pixels();
        fromLayer += rs->frameCacheStats().fromLayer;
        layers += rs->frameCacheStats().rebuilt;
        rs->setFrameCache(false);
        std::vector<Uint32> whole = pixels();
        rs->setFrameCache(true);
        ASSERT_TRUE(cached == whole);
    }
    EXPECT_GT(fromLayer, 80) << "most frames came from the layer";
    EXPECT_LT(layers, 12);
}

// Frame after frame on the same target (only the changed areas copied back) the frames are those
// drawn whole.
TEST_F(FrameCacheTest, FramesDrawnOnTheLastOneAreWhole) {
    auto run = [&](bool cached) {
        scene();
        auto* rs = engine->subsystem<eng::RenderSystem>();
        rs->setFrameCache(cached);
        std::vector<uint64_t> out;
        long long restored = 0;
        for (int frame = 0; frame < 120; ++frame) {
            play(frame);
            out.push_back(digest(pixels()));
            restored += rs->frameCacheStats().restored;
        }
        if (cached) {
            EXPECT_LT(restored, 120ll * 1280 * 720 / 4) << "mostly copied back in parts";
        }
        rs->setFrameCache(true);
        return out;
    };
    std::vector<uint64_t> cached = run(true), whole = run(false);
    ASSERT_EQ(cached.size(), whole.size());
    for (size_t i = 0; i < cached.size(); ++i)
        EXPECT_EQ(cached[i], whole[i]) << "frame " << i;
}

} // namespace

namespace {

std::vector<Uint32> targetPixels() {
    SDL_Surface* s = eng::gfx::offscreenSurface();
    std::vector<Uint32> out(static_cast<size_t>(s->w * s->h));
    for (int y = 0; y < s->h; ++y)
        std::memcpy(&out[static_cast<size_t>(y * s->w)], static_cast<Uint8*>(s->pixels) + y * s->pitch, s->w * 4u);
    return out;
}

// The largest difference of a colour channel between two frames, and how many pixels differ.
std::pair<int, int> difference(const std::vector<Uint32>& a, const std::vector<Uint32>& b) {
    int most = 0, count = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (((a[i] ^ b[i]) & 0xffffffu) == 0) continue;
        ++count;
        for (int shift : {0, 8, 16})
            most = std::max(most, std::abs(int((a[i] >> shift) & 255) - int((b[i] >> shift) & 255)));
    }
    return {most, count};
}

} // namespace

// Levels played by their solutions, drawn frame after frame on the same target as the game draws them
// (layers, damaged areas copied back, movers under the HUD, explosions): every frame is the frame its
// commands draw whole, but for SDL's blenders rounding a cut picture by one step.
TEST(FrameCacheLevels, EveryFrameOfALevelIsTheWholeFrame) {
    std::string data = (std::filesystem::temp_directory_path() / ("quiver-framecache-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(data);
    eng::EngineOptions options;
    options.dataDir = data;
    for (const char* level : {"Level12", "Level16"}) {
        SCOPED_TRACE(level);
        eng::Engine engine(options);
        eng::Screen::setSize(1280, 720);
        engine.loadBuildList(engine.assetsDir() + "/build.json");
        auto script = eng::ScriptedInput::fromFile(engine.assetsDir() + "/solutions/" + level + ".json");
        engine.loadSceneNow(level);
        auto* rs = engine.subsystem<eng::RenderSystem>();
        ASSERT_TRUE(rs->drawFrame());
        int fromLayer = 0, differing = 0;
        for (int frame = 0; frame < 600; ++frame) {
            (void)script.feed(engine.time.unscaledTime + engine.options().fixedFrameTime);
            engine.step(engine.options().fixedFrameTime);
            ASSERT_TRUE(rs->drawFrame());
            fromLayer += rs->frameCacheStats().fromLayer;
            SDL_Surface* s = eng::gfx::offscreenSurface();
            std::vector<Uint8> kept(static_cast<Uint8*>(s->pixels), static_cast<Uint8*>(s->pixels) + s->pitch * s->h);
            std::vector<Uint32> cached = targetPixels();
            rs->drawLastWhole();
            std::vector<Uint32> whole = targetPixels();
            std::memcpy(s->pixels, kept.data(), kept.size()); // the next frame builds on what the cache drew
            auto [most, count] = difference(cached, whole);
            ASSERT_LE(most, 1) << "frame " << frame << ": " << count << " pixels differ";
            differing += count > 0;
        }
        EXPECT_GT(fromLayer, 500) << "the frames came from the layer";
        EXPECT_LT(differing, 30);
        eng::Resources::clearCache();
    }
    std::filesystem::remove_all(data);
}

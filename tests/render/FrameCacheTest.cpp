// The software frame cache draws the same pixels as drawing every frame whole: a body passing under a
// settled picture, a settled picture recoloured, a picture appearing and going.
#include "RenderFixture.h"

#include "engine/render/SpriteRenderer.h"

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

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
};

TEST_F(FrameCacheTest, DrawsWhatAWholeFrameDraws) {
    image("Wide", 64, 64, {kRed, kGreen, kBlue}, R"({"pixelsPerUnit": 16})");
    image("Dot", 8, 8, {kGreen}, R"({"pixelsPerUnit": 8})");
    loadObjects(R"({"name":"Back","components":[{"type":"SpriteRenderer","sprite":"Wide","sortingOrder":-5}]},
                   {"name":"Front","position":[2,0],"components":[{"type":"SpriteRenderer","sprite":"Dot","sortingOrder":5}]},
                   {"name":"Mover","position":[-12,0],"components":[{"type":"SpriteRenderer","sprite":"Dot","color":"#ff00ffff"}]},
                   {"name":"Late","position":[0,4],"active":false,"components":[{"type":"SpriteRenderer","sprite":"Dot","sortingOrder":9}]})");
    auto* rs = engine->subsystem<eng::RenderSystem>();
    eng::GameObject* mover = engine->find("Mover");
    int fromLayer = 0, layers = 0;
    for (int frame = 0; frame < 120; ++frame) {
        SCOPED_TRACE(frame);
        // Still for a while, then across the screen under Front, then still again.
        if (frame >= 40 && frame < 80) mover->transform().setPosition({-12.0f + (frame - 40) * 0.5f, 0});
        if (frame == 90) engine->find("Back")->getComponent<eng::SpriteRenderer>()->setColor({1, 1, 0, 1});
        if (frame == 100) engine->find("Late")->setActive(true);
        if (frame == 110) engine->find("Front")->setActive(false);
        engine->runFrames(1);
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

} // namespace

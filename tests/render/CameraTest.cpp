// Screen and world conversions of the orthographic main camera, at the design size and after resizes.
#include "RenderFixture.h"

#include "engine/io/Input.h"

namespace {

using eng::Vec2;

struct CameraTest : test::RenderFixture {
    void TearDown() override {
        eng::Screen::setSize(1280, 720);
        RenderFixture::TearDown();
    }
};

TEST_F(CameraTest, ScreenWorldRoundTripAtAnySize) {
    load("S",
         R"({"name":"S","objects":[{"name":"Cam","position":[3,-2],"components":[{"type":"Camera"}]}]})");
    for (auto [w, h] : {std::pair{1280, 720}, {1920, 1080}, {640, 360}, {1000, 563}}) {
        eng::Screen::setSize(w, h);
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        // The view is 30 units tall, centred on the camera, y up.
        Vec2 centre = eng::screenToWorld({w * 0.5f, h * 0.5f});
        EXPECT_NEAR(centre.x, 3, 1e-4);
        EXPECT_NEAR(centre.y, -2, 1e-4);
        EXPECT_NEAR(eng::screenToWorld({w * 0.5f, 0}).y, 13, 1e-3);
        EXPECT_NEAR(eng::screenToWorld({w * 0.5f, static_cast<float>(h)}).y, -17, 1e-3);
        for (Vec2 s : {Vec2{0, 0}, Vec2{17.5f, 400}, Vec2{static_cast<float>(w), static_cast<float>(h)}}) {
            Vec2 back = eng::worldToScreen(eng::screenToWorld(s));
            EXPECT_NEAR(back.x, s.x, 1e-2);
            EXPECT_NEAR(back.y, s.y, 1e-2);
        }
    }
}

TEST_F(CameraTest, DrawingFollowsTheCamera) {
    // A sprite at world (3, -2) under a camera centred there lands in the middle of the frame.
    image("Dot", 10, 10, {test::kRed}, R"({"pixelsPerUnit": 10})");
    load("S", R"({"name":"S","objects":[
        {"name":"Cam","position":[3,-2],"components":[{"type":"Camera","backgroundColor":"#808080"}]},
        {"name":"Dot","position":[3,-2],"components":[{"type":"SpriteRenderer","sprite":"Dot"}]}]})");
    SDL_Surface* s = draw();
    EXPECT_EQ(test::pixel(s, 640, 360), test::kRed);
    EXPECT_EQ(test::pixel(s, 640 + 30, 360), test::kGrey);
}

} // namespace

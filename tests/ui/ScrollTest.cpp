// Scroll views driven by the pointer: normalised positions, edges, inertia, and presses on their content.
#include "UiFixture.h"
#include "engine/ui/Button.h"
#include "engine/ui/ScrollRect.h"

#include <cmath>

using namespace eng;

namespace {
// A 400x200 view at the screen centre over a content 1200 wide (pivot at its left edge), with one
// button 200 px into the content: at first it sits at the screen centre.
std::string horizontalScene(const std::string& movement, bool inertia) {
    return R"({"name":"s","objects":[{"name":"Canvas","components":[{"type":"Canvas"}],"children":[
      {"name":"View","components":[{"type":"RectTransform","sizeDelta":[400,200]},{"type":"Image"},
        {"type":"RectMask2D"},
        {"type":"ScrollRect","content":"Canvas/View/Content","horizontal":true,"vertical":false,
         "movementType":")" +
           movement + R"(","inertia":)" + (inertia ? "true" : "false") + R"(}],
       "children":[{"name":"Content","components":[{"type":"RectTransform","anchorMin":[0,0],"anchorMax":[0,1],
          "pivot":[0,0.5],"sizeDelta":[1200,0]}],
        "children":[{"name":"Item","position":[200,0],"components":[
          {"type":"RectTransform","anchorMin":[0,0.5],"anchorMax":[0,0.5],"sizeDelta":[200,100]},
          {"type":"Image"},{"type":"Button"}]}]}]}]}]})";
}
} // namespace

struct Scroll : test::UiFixture {
    ScrollRect* view() { return engine->find("Canvas/View")->getComponent<ScrollRect>(); }
    Button* item() { return engine->find("Canvas/View/Content/Item")->getComponent<Button>(); }
};

TEST_F(Scroll, DragSetsTheNormalizedPositionAndTakesThePressFromContent) {
    load("s", horizontalScene("Elastic", false));
    int clicks = 0, begins = 0, drags = 0, ends = 0;
    item()->addListener([&] { ++clicks; });
    view()->addBeginDragListener([&] { ++begins; });
    view()->addDragListener([&] { ++drags; });
    view()->addEndDragListener([&] {
        ++ends;
        EXPECT_FALSE(view()->isDragging());
    });
    frame();
    EXPECT_FLOAT_EQ(view()->horizontalNormalizedPosition(), 0);

    dragScreen({600, 360}, {200, 360}); // starts on the button: a drag, not a click
    EXPECT_NEAR(view()->horizontalNormalizedPosition(), 0.5f, 1e-4);
    EXPECT_EQ(view()->verticalNormalizedPosition(), 0); // vertical is off: nothing moved there
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_GE(drags, 5);

    // The button has scrolled out of the view: the mask hides it from the pointer as well.
    tap({240, 360});
    EXPECT_EQ(clicks, 0);
    view()->setHorizontalNormalizedPosition(0.75f);
    EXPECT_EQ(view()->horizontalNormalizedPosition(), 0.75f);
    view()->setHorizontalNormalizedPosition(0);
    frame();
    tap({640, 360}); // a tap without movement still clicks content
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(begins, 1);
}

TEST_F(Scroll, PastTheEdgeEachMovementTypeBehavesItsOwnWay) {
    struct Case {
        const char* movement;
        float whileHeld; // position with the content dragged 200 px past its left edge
        float settled;   // half a second after letting go
    };
    const float rubber = -(1 - 1 / (200 * 0.55f / 400 + 1)) * 400 / 800; // pull grows ever slower
    const Case cases[] = {{"Elastic", rubber, 0}, {"Clamped", 0, 0}, {"Unrestricted", -0.25f, -0.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.movement);
        load("s", horizontalScene(c.movement, false));
        frame();
        queue(InputEvent::Kind::PointerDown, {600, 360});
        frame();
        for (int i = 1; i <= 10; ++i) {
            queue(InputEvent::Kind::PointerMove, {600.0f + 20 * i, 360});
            frame();
        }
        EXPECT_TRUE(view()->isDragging());
        EXPECT_NEAR(view()->horizontalNormalizedPosition(), c.whileHeld, 1e-4);
        queue(InputEvent::Kind::PointerUp, {800, 360});
        frame(3);
        if (c.whileHeld < 0 && c.settled == 0) { // springing back, not jumping
            EXPECT_LT(view()->horizontalNormalizedPosition(), -0.01f);
            EXPECT_GT(view()->horizontalNormalizedPosition(), c.whileHeld);
        }
        frame(27);
        EXPECT_NEAR(view()->horizontalNormalizedPosition(), c.settled, 2e-3);
    }
}

TEST_F(Scroll, InertiaCoastsAfterAFlingUntilStopped) {
    load("s", horizontalScene("Elastic", true));
    frame();
    dragScreen({800, 360}, {600, 360}, 4); // 50 px a frame
    float released = view()->horizontalNormalizedPosition();
    EXPECT_GT(view()->velocity().x, -4000);
    EXPECT_LT(view()->velocity().x, -500);
    frame(10);
    float coasted = view()->horizontalNormalizedPosition();
    EXPECT_GT(coasted, released + 0.05f);
    view()->stopMovement();
    frame(10);
    EXPECT_EQ(view()->horizontalNormalizedPosition(), coasted);
    view()->setVelocity({-1000, 0});
    view()->setHorizontalNormalizedPosition(0.5f); // setting a position also stops that axis
    frame(5);
    EXPECT_EQ(view()->horizontalNormalizedPosition(), 0.5f);
}

TEST_F(Scroll, VerticalPositionRunsFromBottomToTop) {
    load("s", R"({"name":"s","objects":[{"name":"Canvas","components":[{"type":"Canvas"}],"children":[
      {"name":"View","components":[{"type":"RectTransform","sizeDelta":[400,200]},{"type":"Image"},
        {"type":"ScrollRect","content":"Canvas/View/Content","horizontal":false,"vertical":true,"inertia":false}],
       "children":[{"name":"Content","components":[{"type":"RectTransform","anchorMin":[0,1],"anchorMax":[1,1],
          "pivot":[0.5,1],"sizeDelta":[0,600]}]}]}]}]})");
    frame();
    EXPECT_FLOAT_EQ(view()->verticalNormalizedPosition(), 1); // content top at the view top
    dragScreen({640, 400}, {640, 300});                       // finger up: content up, view nearer its bottom
    EXPECT_NEAR(view()->verticalNormalizedPosition(), 0.75f, 1e-4);
    EXPECT_EQ(view()->horizontalNormalizedPosition(), 0);
}

// The paged scroller: nearest page with ties to the lower index, both axes, the glide, and page counts
// that give nothing to snap to.
#include "MenuFixture.h"
#include "menus/EventDispatcher.h"
#include "menus/ScrollRectSnap.h"

#include <any>

using namespace eng;

namespace {
// Every test starts on the Pages scene with one frame run and a listener that appends each page
// reported by DragScrollViewCompleted to posted. release sets both scroll positions by hand and
// then calls DragEnd, which stands in for the end of a real drag. The tests then read the posted
// pages, the chosen targets and the LerpH and LerpV flags, and run frames to follow the glide.
struct Snap : test::MenuFixture {
    std::vector<int> posted;
    void SetUp() override {
        MenuFixture::SetUp();
        loadMenuScene("Pages");
        engine->runFrames(1);
        EventDispatcher::Instance().RegisterListener(
            EventID::DragScrollViewCompleted,
            EventCallback::bind(&snap(), [this](Component* sender, const std::any& p) {
                EXPECT_EQ(sender, &snap());
                // any_cast throws unless the page was posted as an int, so the payload type is
                // checked here as well.
                posted.push_back(std::any_cast<int>(p));
            }));
    }
    ScrollRectSnap& snap() { return *engine->find("Canvas/View")->getComponent<ScrollRectSnap>(); }
    ScrollRect& view() { return *engine->find("Canvas/View")->getComponent<ScrollRect>(); }
    void release(float h, float v) {
        view().setHorizontalNormalizedPosition(h);
        view().setVerticalNormalizedPosition(v);
        snap().DragEnd();
    }
};
} // namespace

TEST_F(Snap, ReleasingGlidesToTheNearestPageOnEachAxis) {
    EXPECT_EQ(snap().points, (std::vector<float>{0, 0.25f, 0.5f, 0.75f, 1}));
    // 0.37 is 0.12 from page 1 (0.25) and 0.13 from page 2 (0.5), so page 1 wins narrowly. 0.125
    // and 0.625 are exact in binary, which makes them true ties.
    struct Case {
        float h, v;
        int pageH, pageV;
    };
    // 0.125 lies between pages 0 and 1: the lower index wins.
    for (Case c : {Case{0.37f, 0.8f, 1, 3}, Case{0.125f, 0.625f, 0, 2}, Case{0.99f, 0.01f, 4, 0}}) {
        // posted grows across releases, and the check below compares the whole vector.
        posted.clear();
        release(c.h, c.v);
        EXPECT_EQ(posted, (std::vector<int>{c.pageH, c.pageV})) << c.h << " " << c.v; // posted per axis
        EXPECT_FLOAT_EQ(snap().targetH, c.pageH * 0.25f);
        EXPECT_FLOAT_EQ(snap().targetV, c.pageV * 0.25f);
        EXPECT_TRUE(snap().LerpH && snap().LerpV);
        // 15% of the remaining distance in the first frame at an elasticity of 0.1.
        float before = view().horizontalNormalizedPosition();
        engine->runFrames(1);
        // In the first case the position starts at 0.37 with the target at 0.25, so one frame
        // moves it by -0.12 * 0.15 = -0.018.
        EXPECT_NEAR(view().horizontalNormalizedPosition() - before, (snap().targetH - before) * 0.15f, 1e-3f);
        engine->runSeconds(2);
        EXPECT_FALSE(snap().LerpH || snap().LerpV);
        EXPECT_NEAR(view().horizontalNormalizedPosition(), snap().targetH, 1e-4f);
        EXPECT_NEAR(view().verticalNormalizedPosition(), snap().targetV, 1e-4f);
    }
}

TEST_F(Snap, AVerticalOnlyScrollerLeavesTheHorizontalStateAlone) {
    view().horizontal = false;
    release(0.37f, 0.4f);
    // A single entry: the disabled axis posts no page. 0.4 is 0.1 from page 2 and 0.15 from page
    // 1.
    EXPECT_EQ(posted, (std::vector<int>{2}));
    EXPECT_FALSE(snap().LerpH);
    EXPECT_TRUE(snap().LerpV);
    EXPECT_FLOAT_EQ(snap().targetV, 0.5f);
}

TEST_F(Snap, ANewDragStopsTheGlideWhereItIs) {
    release(0.4f, 0.6f);
    engine->runFrames(3);
    snap().OnDrag();
    float h = view().horizontalNormalizedPosition();
    engine->runFrames(10);
    EXPECT_FLOAT_EQ(view().horizontalNormalizedPosition(), h);
    // Had the glide already arrived at 0.5, the check above would pass without OnDrag stopping
    // anything.
    EXPECT_NE(h, 0.5f);
}

TEST_F(Snap, PageCountsThatGiveNothingToSnapTo) {
    snap().SetScreen(0); // ignored
    EXPECT_EQ(snap().screens, 5);
    EXPECT_EQ(snap().points.size(), 5u);

    snap().SetScreen(1); // one page: no step of 1 / 0, no snapping
    EXPECT_TRUE(snap().points.empty());
    release(0.37f, 0.4f);
    EXPECT_TRUE(posted.empty());
    EXPECT_FALSE(snap().LerpH || snap().LerpV);

    snap().SetScreen(3);
    // The points are spaced 1 / (screens - 1), here 1 / 2, and are built anew from the empty list
    // of the one-page case.
    EXPECT_EQ(snap().points, (std::vector<float>{0, 0.5f, 1}));
}

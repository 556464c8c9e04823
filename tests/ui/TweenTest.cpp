// Tweens: the named easing curves against their textbook formulas, completion, cancelling, game time.
#include "engine/ui/Tween.h"
#include "UiFixture.h"
#include "engine/Time.h"

#include <cmath>

using namespace eng;

namespace {
// Penner's equations, written out independently of the library.
double bounceOut(double t) {
    // n is d squared, so the first arc reaches exactly 1 at t = 1/d.
    const double n = 7.5625, d = 2.75;
    if (t < 1 / d) return n * t * t;
    // The comma moves t to the middle of this arc before the parabola uses it. For t = 0.5 the
    // shifted value is about -0.0455, which gives 0.015625 + 0.75 = 0.765625.
    if (t < 2 / d) return t -= 1.5 / d, n * t * t + 0.75;
    if (t < 2.5 / d) return t -= 2.25 / d, n * t * t + 0.9375;
    return t -= 2.625 / d, n * t * t + 0.984375;
}
// The same curve turned round in time and value: bounceIn(0.5) = 1 - 0.765625 = 0.234375.
double bounceIn(double t) { return 1 - bounceOut(1 - t); }
double backOut(double t) {
    // s sets how far the curve passes its end: at t = 0.5 the result is already about 1.088.
    const double s = 1.70158;
    t -= 1;
    return t * t * ((s + 1) * t + s) + 1;
}
double backInOut(double t) {
    // The larger s keeps a visible overshoot in each half, which covers half the range. At t = 0.1
    // the result is about -0.037.
    const double s = 1.70158 * 1.525;
    t *= 2;
    if (t < 1) return 0.5 * (t * t * ((s + 1) * t - s));
    t -= 2;
    return 0.5 * (t * t * ((s + 1) * t + s) + 2);
}
} // namespace

struct Tweens : test::UiFixture {
    // The objects share one name, so tests keep the returned pointer instead of finding them by
    // path.
    GameObject* object(Vec2 pos = {}) {
        GameObject* o = engine->createObject("Panel");
        o->transform().setLocalPosition(pos);
        return o;
    }
};

TEST_F(Tweens, NamedCurvesMatchTheirStandardFormulas) {
    struct Curve {
        Ease ease;
        double (*formula)(double);
        const char* name;
    };
    const Curve curves[] = {{Ease::InBounce, bounceIn, "InBounce"},
                            {Ease::BackOut, backOut, "BackOut"},
                            {Ease::BackInOut, backInOut, "BackInOut"}};
    for (const Curve& c : curves) {
        SCOPED_TRACE(c.name);
        for (double t : {0.0, 0.1, 0.25, 0.3, 0.5, 0.7, 0.75, 0.9, 1.0})
            EXPECT_NEAR(Tween::evaluate(c.ease, static_cast<float>(t)), c.formula(t), 1e-3) << "t = " << t;
        // A running tween follows the same curve frame by frame (one 1/60 s frame per step).
        float seen = -99;
        // Running from 2 to 4 scales the curve, so the expected value at time t is 2 + 2 *
        // formula(t).
        Tween::value(2, 4, 1.0f, c.ease, [&](float v) { seen = v; });
        // Sixty steps of 1/60 s may add up to slightly less than 1 in floating point, so one more
        // frame makes sure the tween has ended.
        for (int frame = 1; frame <= 61; ++frame) {
            engine->runFrames(1);
            if (frame % 12 == 0) {
                EXPECT_NEAR(seen, 2 + 2 * c.formula(frame / 60.0), 2e-3) << "frame " << frame;
            }
        }
        EXPECT_EQ(seen, 4.0f); // lands exactly on the end value
    }
    EXPECT_GT(Tween::evaluate(Ease::BackOut, 0.5f), 1.0f); // overshoots
    EXPECT_LT(Tween::evaluate(Ease::BackInOut, 0.1f), 0.0f);
}

TEST_F(Tweens, CompletionFiresOnceAndNeverForCancelledTweens) {
    GameObject* a = object();
    GameObject* b = object();
    a->transform().setLocalScale({0.5f, 0.5f});
    int doneA = 0, doneB = 0, doneC = 0;
    TweenHandle ha = Tween::scaleTo(a, {1, 1}, 0.3f, Ease::BackOut).onComplete([&] { ++doneA; });
    TweenHandle hb = Tween::moveTo(b, {100, 0}, 0.3f, Ease::Linear).onComplete([&] { ++doneB; });
    TweenHandle hc = Tween::value(0, 1, 0.3f, Ease::Linear, [](float) {}).onComplete([&] { ++doneC; });
    // Nine frames are 0.15 s, half of each tween, so all three are still running when one is
    // cancelled.
    frame(9);
    EXPECT_GT(a->transform().localScale().x, 0.5f);
    EXPECT_TRUE(ha.isActive());
    hc.cancel();
    frame(60);
    EXPECT_EQ(doneA, 1);
    EXPECT_EQ(a->transform().localScale(), (Vec2{1, 1}));
    EXPECT_TRUE(ha.isComplete());
    EXPECT_EQ(doneB, 1);
    EXPECT_EQ(b->transform().localPosition(), (Vec2{100, 0}));
    EXPECT_EQ(doneC, 0);
    // A cancelled tween counts as neither finished nor active, so isComplete tells the two endings
    // apart.
    EXPECT_FALSE(hc.isComplete());
    EXPECT_EQ(Tween::activeCount(), 0);

    // Destroying the object (or its link) ends its tweens silently; so does cancel(object).
    int doneD = 0, doneE = 0, doneF = 0;
    Tween::moveTo(a, {5, 5}, 0.2f, Ease::QuadOut).onComplete([&] { ++doneD; });
    Tween::value(0, 1, 0.2f, Ease::Linear, [](float) {}).link(a).onComplete([&] { ++doneE; });
    Tween::scaleTo(b, {2, 2}, 0.2f, Ease::QuadOut).onComplete([&] { ++doneF; });
    // Two frames of a 0.2 s tween: all three are under way when their objects are destroyed or
    // cancelled.
    frame(2);
    engine->destroy(a);
    Tween::cancel(b);
    frame(30);
    // The counters only go up, so a sum of zero means none of the callbacks ran.
    EXPECT_EQ(doneD + doneE + doneF, 0);
    EXPECT_EQ(Tween::activeCount(), 0);

    // A completion callback may start the next tween.
    int chained = 0;
    Tween::moveTo(b, {0, 0}, 0.1f, Ease::Linear).onComplete([&] {
        Tween::scaleTo(b, {3, 3}, 0.1f, Ease::Linear).onComplete([&] { ++chained; });
    });
    // The two tweens take 0.1 s each, about 12 frames, so 20 leave room for the second to start
    // from the callback and finish.
    frame(20);
    EXPECT_EQ(chained, 1);
    EXPECT_EQ(b->transform().localScale(), (Vec2{3, 3}));
}

TEST_F(Tweens, MoveFromJumpsToTheOffsetAndReturnsToTheAuthoredPosition) {
    GameObject* title = object({0, 200});
    // The second argument is an offset from the authored position, not a position: 200 + 300 =
    // 500.
    Tween::moveFrom(title, {0, 300}, 1.0f, Ease::InBounce);
    EXPECT_EQ(title->transform().localPosition(), (Vec2{0, 500})); // at once, before any frame
    frame(30);
    // Half-way the offset left is 300 * (1 - 0.234375), so y is about 429.7.
    EXPECT_NEAR(title->transform().localPosition().y, 200 + 300 * (1 - bounceIn(0.5)), 0.5);
    // Started again half-way: it still returns to where it was authored, not to where it is now.
    Tween::moveFrom(title, {0, 300}, 1.0f, Ease::InBounce);
    // Taking the current position as the authored one would give about 729.7 here.
    EXPECT_EQ(title->transform().localPosition(), (Vec2{0, 500}));
    frame(61);
    EXPECT_EQ(title->transform().localPosition(), (Vec2{0, 200}));
}

TEST_F(Tweens, RunOnGameTimeWithDelayUnlessUnscaled) {
    GameObject* o = object();
    float scaled = 0, unscaled = 0;
    Tween::value(0, 1, 0.5f, Ease::Linear, [&](float v) { scaled = v; });
    Tween::value(0, 1, 0.5f, Ease::Linear, [&](float v) { unscaled = v; }).setUnscaled();
    TweenHandle late = Tween::moveTo(o, {10, 0}, 0.5f, Ease::Linear).delay(0.5f);
    Time::setTimeScale(0);
    // With the time scale at 0 these 15 frames add 0.25 s to unscaled time and nothing to game
    // time.
    frame(15);
    EXPECT_EQ(scaled, 0);
    EXPECT_NEAR(unscaled, 0.5f, 1e-4);
    Time::setTimeScale(1);
    // The paused frames did not count towards the delay either: 29 frames are just under its 0.5
    // s.
    frame(29);
    EXPECT_EQ(o->transform().localPosition(), (Vec2{0, 0})); // still waiting out its delay
    frame(2);
    EXPECT_EQ(scaled, 1);
    // 45 frames of game time are 0.75 s, so the move is 0.25 s into its 0.5 s. Its progress reads
    // 0.5 because the delay is left out.
    frame(14);
    EXPECT_NEAR(o->transform().localPosition().x, 5, 0.01);
    EXPECT_NEAR(late.progress(), 0.5f, 1e-3);
}

// The won panel's par badges: a target with as many arrows in it as the level's par (none for a level
// won by swipes alone), so the par reads as a count of arrows, no digits.
#include "Art.h"

#include <cmath>
#include <string>

namespace artgen {

namespace {

constexpr int kSize = 128;
constexpr int kMostArrows = 4;

// An arrow whose tip sits at `tip`, its shaft going back along `degrees` (on screen, y down).
void arrowInto(Canvas& c, V2 tip, float degrees) {
    V2 back = rotate({1, 0}, degrees), side = rotate({0, 1}, degrees);
    V2 tail = tip + back * 46.f;
    outlined(c, capsule(tip + back * 6.f, tail, 2.6f), hex(0xd9a066), 2.5f);
    Shape feathers = unite(polygon({tail - back * 12.f, tail - back * 2.f + side * 8.f, tail + side * 8.f, tail - back * 8.f}),
                           polygon({tail - back * 12.f, tail - back * 2.f - side * 8.f, tail - side * 8.f, tail - back * 8.f}));
    outlined(c, feathers, hex(0x3d8bfd), 2.5f);
}

Canvas parBadge(int arrows) {
    Canvas c(kSize, kSize);
    const V2 o{58, 70};
    outlined(c, circle(o, 44), hex(0xfdf6e3), 4.f);
    c.fill(ring(o, 33, 5.5f), hex(0xe63946));
    c.fill(ring(o, 17, 5.5f), hex(0xe63946));
    c.fill(circle(o, 6), hex(0xe63946));
    // The arrows come in from the upper right, spread over the target so each one can be counted.
    for (int i = 0; i < arrows; ++i) {
        float t = arrows == 1 ? 0.5f : float(i) / float(arrows - 1);
        V2 tip = o + V2{-18.f + 30.f * t, 16.f - 34.f * t};
        arrowInto(c, tip, -62.f + 34.f * t);
    }
    return c;
}

} // namespace

void drawParBadges(Sprites& out) {
    for (int n = 0; n <= kMostArrows; ++n)
        out.push_back({"UI/par" + std::to_string(n), 1, parBadge(n), {kSize / 2.f, kSize / 2.f}});
}

} // namespace artgen

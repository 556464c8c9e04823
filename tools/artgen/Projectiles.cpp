// What the bow and the level launch: arrows, balloon shots, bombs and blades, all pointing along +x.
#include "Art.h"

namespace artgen {

namespace {

constexpr int kPpu = 100;

const Col kSteel = hex(0xd3dce6), kSteelShade = hex(0x9aa6b5);
const Col kBalloonRed = hex(0xef4a4a), kBalloonShade = hex(0xc02e35);

// Parts are painted back to front, so a later one hides the joins of earlier ones: the shaft ends
// at x 136.6, under the head, whose rear notch is at x 133.
Canvas arrow() {
    Canvas c(160, 26);
    const float y = 13;
    Shape feathers = unite(polygon({{6, 3}, {25, 3}, {40, 11}, {17, 11}}),
                           polygon({{6, 23}, {25, 23}, {40, 15}, {17, 15}}));
    outlined(c, feathers, hex(0xff8f3d), 2.5f);
    c.fill(intersect(feathers, rectLTRB(0, 6, 160, 8)), withAlpha(hex(0xffd08a), 0.9f));
    c.fill(intersect(feathers, rectLTRB(0, 18, 160, 20)), withAlpha(hex(0xffd08a), 0.9f));
    Shape shaft = capsule({10, y}, {134, y}, 2.6f);
    outlined(c, shaft, hex(0xd9a066), 2.6f);
    c.fill(capsule({12, y - 1.2f}, {130, y - 1.2f}, 0.8f), withAlpha(hex(0xf6d3a4), 0.9f));
    outlined(c, rectLTRB(6, y - 4, 12, y + 4, 1.5f), hex(0xf2f2f2), 2.f);
    Shape head = polygon({{127, 4}, {156, y}, {127, 22}, {133, y}});
    outlined(c, head, kSteel, 2.5f);
    // The normal points up the screen, so the half-plane keeps what lies below y 13, the lower
    // half of the head.
    c.fill(intersect(head, halfPlane({0, y}, {0, -1})), kSteelShade);
    return c;
}

Canvas blade() {
    Canvas c(110, 36);
    Shape handle = rectLTRB(6, 11, 38, 25, 5);
    outlined(c, handle, hex(0x6a4430), 3.f);
    c.fill(intersect(handle, rectLTRB(0, 20, 40, 30)), hex(0x4e2f20));
    for (float x : {15.f, 28.f})
        c.fill(circle({x, 18}, 2.3f), hex(0xe9d7b5));
    Shape edge = polygon({{43, 9}, {91, 9}, {106, 17}, {92, 27}, {43, 27}});
    outlined(c, edge, kSteel, 3.f);
    c.fill(intersect(edge, halfPlane({0, 21}, {0, -1})), kSteelShade);
    c.fill(polygon({{46, 12}, {88, 12}, {96, 15.5f}, {46, 15.5f}}), withAlpha(ink::kWhite, 0.75f));
    // Painted last because the handle stops at x 38 and the edge starts at x 43; the guard spans
    // 35.5 to 44.5 and closes that gap.
    Shape guard = roundRect({40, 18}, {4.5f, 13}, 3);
    outlined(c, guard, hex(0x8a93a3), 3.f);
    return c;
}

Canvas bomb() {
    Canvas c(100, 100);
    V2 o{46, 58};
    const float r = 31;
    // The fuse starts 37 pixels from the ball's centre. The cap, painted later, covers 26 to 38
    // along the same 50 degree line and hides the fuse's lower end.
    std::vector<V2> fuse{polar(o, r + 6, 50), {76, 20}, {81, 13}, {87, 10}};
    outlined(c, polyline(fuse, 2.6f), hex(0xd8c39a), 2.6f);
    Shape body = circle(o, r);
    outlined(c, body, radial(o + V2{-12, -12}, r * 1.6f, hex(0x555a73), hex(0x1f2029)), 6.f);
    // The turn of -40 is 50 - 90, which lays the cap's long side along the ball's edge.
    Shape cap = roundRect(polar(o, r + 1, 50), {7.5f, 6.f}, 2.f, -40);
    outlined(c, cap, hex(0x767d8e), 4.f);
    gloss(c, body, o + V2{-13, -14}, {10, 5}, 40, 0.55f);
    c.fill(circle(o + V2{-21, -4}, 2.5f), withAlpha(ink::kWhite, 0.45f));
    V2 spark{88, 10};
    c.fill(circle(spark, 10), withAlpha(hex(0xff9b2e), 0.55f), 8.f);
    c.fill(star(spark, 8, 9.5f, 4.f, 12), hex(0xffd23f));
    c.fill(circle(spark, 3), ink::kWhite);
    return c;
}

Canvas balloonShot() {
    Canvas c(90, 100);
    V2 o{45, 42};
    const float r = 34;
    // The knot's tip at y 72 lies under the ball, whose bottom is at y 76, so the knot must be
    // painted first.
    Shape knot = polygon({{45, 72}, {53, 88}, {37, 88}});
    outlined(c, knot, kBalloonShade, 4.f);
    Shape ball = circle(o, r);
    outlined(c, ball, radial(o + V2{-10, -12}, r * 1.6f, hex(0xff7a72), kBalloonRed), 5.f);
    rimShade(c, ball, {5, 5}, kBalloonShade);
    gloss(c, ball, o + V2{-14, -14}, {9, 5}, 45, 0.8f);
    c.fill(circle(o + V2{-22, -3}, 2.5f), withAlpha(ink::kWhite, 0.6f));
    return c;
}

} // namespace

// The last value is a point in canvas pixels. Arrow and blade use the canvas middle, while bomb
// and balloon repeat their `o`, so moving `o` means changing it here too.
void drawProjectiles(Sprites& out) {
    out.push_back({"Projectiles/arrow", kPpu, arrow(), {80, 13}});
    out.push_back({"Projectiles/blade", kPpu, blade(), {55, 18}});
    out.push_back({"Projectiles/bomb", kPpu, bomb(), {46, 58}});
    out.push_back({"Projectiles/balloon_shot", kPpu, balloonShot(), {45, 42}});
}

} // namespace artgen

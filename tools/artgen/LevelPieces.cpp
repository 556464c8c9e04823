// Level building blocks. Tiles (platform, wall, ground) wrap at their edges so they can be
// drawn repeated; the rest are single props.
#include "Art.h"

#include <cmath>

namespace artgen {

namespace {

constexpr int kPpu = 100;

const Col kWood = hex(0xc98b4f), kWoodDark = hex(0x9a6231), kWoodLight = hex(0xe6ad6e);
const Col kSteel = hex(0xc4ccd7), kSteelDark = hex(0x7d8594);

// Light from the top-left: a bright rim there and a dark rim bottom-right.
void bevel(Canvas& c, const Shape& s, float width, Col light, Col dark, bool wrap = false) {
    // Each rim is what s keeps after a copy of itself, moved diagonally by width, is cut away. The
    // two overlap at the top-right and bottom-left corners, where dark wins because it's filled
    // second. wrap repeats the rims across both pairs of tile edges, to match a body drawn with
    // fillWrapped.
    c.fillWrapped(subtract(s, translate(s, {width, width})), light, wrap, wrap);
    c.fillWrapped(subtract(s, translate(s, {-width, -width})), dark, wrap, wrap);
}

// Crate body shared by the wooden crate and the TNT box: a frame around a sunken panel.
void crateFrame(Canvas& c, Col face, Col panel, Col light, Col dark) {
    Shape box = rectLTRB(6, 6, 94, 94, 4);
    outlined(c, box, face, 6.f);
    bevel(c, box, 3.f, light, dark);
    Shape inner = rectLTRB(21, 21, 79, 79, 2);
    c.fill(inflate(inner, 2.5f), ink::kInk);
    c.fill(inner, panel);
    for (V2 n : {V2{14, 14}, V2{86, 14}, V2{14, 86}, V2{86, 86}}) {
        c.fill(circle(n, 3.2f), ink::kInk);
        c.fill(circle(n + V2{-0.8f, -0.8f}, 1.3f), withAlpha(ink::kWhite, 0.6f));
    }
}

Canvas crate() {
    Canvas c(100, 100);
    crateFrame(c, kWood, hex(0xb47540), kWoodLight, kWoodDark);
    // Same rectangle as the sunken panel in crateFrame; boards and brace are clipped to it so they
    // end at the frame.
    Shape inner = rectLTRB(21, 21, 79, 79);
    for (float y : {40.f, 60.f})
        c.fill(intersect(inner, rectLTRB(0, y - 1, 100, y + 1)), withAlpha(ink::kInk, 0.45f));
    Shape brace = capsule({24, 76}, {76, 24}, 6);
    c.fill(intersect(inner, inflate(brace, 2.5f)), ink::kInk);
    c.fill(intersect(inner, brace), kWood);
    c.fill(intersect(inner, capsule({22, 74}, {74, 22}, 1.5f)), withAlpha(kWoodLight, 0.9f));
    return c;
}

Canvas tnt() {
    Canvas c(100, 100);
    crateFrame(c, hex(0xdc3b3b), hex(0xb22b2f), hex(0xf47373), hex(0x9c2327));
    Shape label = rectLTRB(11, 35, 89, 65, 3);
    outlined(c, label, hex(0xfff4e0), 3.f);
    // The letters, from plain rectangles.
    const float top = 40, bottom = 60, stroke = 5;
    auto letterT = [&](float x) {
        return unite(rectLTRB(x, top, x + 19, top + stroke), rectLTRB(x + 7, top, x + 12, bottom));
    };
    float nx = 41;
    // The diagonal spans 10 across and 20 down: length about 22.4, angle about -63.4 degrees. It's
    // drawn 2 longer at both ends and then clipped to the letter's box, which gives flush corners.
    float diagLen = std::hypot(10.f, bottom - top), diagDeg = std::atan2(-(bottom - top), 10.f) * 180.f / kPi;
    Shape letterN =
        unite({rectLTRB(nx, top, nx + stroke, bottom), rectLTRB(nx + 13, top, nx + 13 + stroke, bottom),
               intersect(roundRect({nx + 9, (top + bottom) / 2}, {diagLen / 2 + 2, stroke / 2}, 0, diagDeg),
                         rectLTRB(nx, top, nx + 18, bottom))});
    // Widths of 19, 18 and 19 with gaps of 5 run from x = 17 to 83, leaving 6 on both sides of the
    // label.
    Shape letters = unite({letterT(17), letterN, letterT(64)});
    c.fill(letters, hex(0x2a1d20));
    return c;
}

// Stone blocks in a two-by-two running bond.
Canvas platform() {
    Canvas c(100, 100);
    c.fill(rectLTRB(0, 0, 100, 100), hex(0x3c404d));
    // A constant seed, used in loop order: one number for the face, then x, y and radius for three
    // specks, so ten per block. An extra draw changes the blocks that follow.
    Rng rng(101);
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 2; ++col) {
            // The second row is shifted by half a block, so its second block spans x = 77.5 to
            // 122.5 and needs wrapping to reappear at the left edge.
            float x = float(col) * 50 + (row ? 25.f : 0.f), y = float(row) * 50;
            Shape block = rectLTRB(x + 2.5f, y + 2.5f, x + 47.5f, y + 47.5f, 5);
            Col face = mix(hex(0x9aa3ad), hex(0x8a939e), rng.uniform());
            c.fillWrapped(block, face, true, true);
            bevel(c, block, 3.5f, hex(0xc2cad2), hex(0x6c7480), true);
            for (int k = 0; k < 3; ++k) {
                // Offsets of 10 to 40 with a radius up to 3 keep specks within 7 to 43, clear of
                // the bevel, whose inner edges are at 6 and 44.
                V2 at{x + rng.range(10, 40), y + rng.range(10, 40)};
                c.fillWrapped(circle(at, rng.range(1.5f, 3.f)), withAlpha(hex(0x6c7480), 0.6f), true, true);
            }
        }
    }
    return c;
}

// Red-brown bricks, four courses.
Canvas wall() {
    Canvas c(100, 100);
    c.fill(rectLTRB(0, 0, 100, 100), hex(0x3a2a2a));
    Rng rng(202);
    // The number of rows must stay even: row 3 is shifted and row 0 isn't, so the bond carries on
    // when tiles are stacked.
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 2; ++col) {
            float x = float(col) * 50 + (row % 2 ? 25.f : 0.f), y = float(row) * 25;
            Shape brick = rectLTRB(x + 2, y + 2, x + 48, y + 23, 3);
            c.fillWrapped(brick, mix(hex(0xb8674b), hex(0xa0553d), rng.uniform()), true, true);
            bevel(c, brick, 2.5f, hex(0xd58a6b), hex(0x81412f), true);
        }
    }
    return c;
}

// Earth under a scalloped strip of grass; wraps left to right.
Canvas ground() {
    Canvas c(100, 100);
    c.fill(rectLTRB(0, 0, 100, 100), hex(0x9b6a3f));
    Rng rng(303);
    for (int k = 0; k < 9; ++k) {
        // The highest pebble top is 34 - 3.5 = 30.5, just below the grass outline at 30, and the
        // lowest bottom is 97.5, so wrapping is needed sideways only.
        V2 at{rng.range(0, 100), rng.range(34, 94)};
        Shape pebble = ellipse(at, {rng.range(3, 6), rng.range(2, 3.5f)});
        c.fillWrapped(pebble, hex(0x7c5230), true, false);
        c.fillWrapped(translate(ellipse(at, {2, 1}), {-1, -1}), withAlpha(hex(0xc08b5a), 0.8f), true, false);
    }
    // Reaches 10 past the canvas at the sides so that the inflated ink makes no vertical line at
    // the seam. The circles added below sit at 6.25 to 93.75 in steps of 12.5, and the next tile's
    // first one at 106.25 keeps that step.
    std::vector<Shape> grass{rectLTRB(-10, -10, 110, 20)};
    for (int k = 0; k < 8; ++k)
        grass.push_back(circle({6.25f + 12.5f * float(k), 20}, 7.f));
    Shape strip = unite(grass);
    c.fill(inflate(strip, 3.f), ink::kInk);
    c.fill(strip, linear({0, 4}, hex(0x7fd35b), {0, 27}, hex(0x4fae3c)));
    // The strip's own top edge is above the canvas, so the upper ink line is drawn separately.
    c.fill(rectLTRB(0, 0, 100, 4), ink::kInk);
    c.fill(rectLTRB(0, 6, 100, 9), withAlpha(hex(0xb6f08c), 0.9f));
    return c;
}

Canvas balloon() {
    Canvas c(130, 260);
    const Col red = hex(0xef4a4a), shade = hex(0xc02e35);
    std::vector<V2> string;
    for (int i = 0; i <= 24; ++i) {
        float t = float(i) / 24.f;
        // One and a half waves whose swing grows with t: x starts at 65 under the knot and returns
        // to 65 at the end, as sin(3 * pi) is 0.
        string.push_back({65 + 5.f * std::sin(t * 2.f * kPi * 1.5f) * t, 138 + 118 * t});
    }
    c.fill(polyline(string, 1.7f), ink::kInk);
    Shape knot = polygon({{65, 126}, {73, 140}, {57, 140}});
    outlined(c, knot, shade, 4.f);
    Shape body = unite(ellipse({65, 68}, {50, 58}), inflate(polygon({{42, 104}, {88, 104}, {65, 126}}), 3));
    outlined(c, body, radial({50, 48}, 80, hex(0xff7b73), red), 5.f);
    rimShade(c, body, {7, 7}, shade);
    gloss(c, body, {42, 40}, {14, 7}, 55, 0.8f);
    c.fill(circle({34, 66}, 3.5f), withAlpha(ink::kWhite, 0.6f));
    return c;
}

Canvas spikeBall() {
    Canvas c(112, 112);
    V2 o{56, 56};
    std::vector<Shape> parts{circle(o, 30)};
    for (int k = 0; k < 10; ++k) {
        float a = 18.f + 36.f * float(k);
        // The base corners lie at radius 24, inside the 30 pixel body, so the union has no gaps.
        // Tips at 50 plus 5 of ink stay inside the half width of 56.
        parts.push_back(polygon({polar(o, 24, a - 13), polar(o, 50, a), polar(o, 24, a + 13)}));
    }
    Shape ball = unite(parts);
    outlined(c, ball, radial(o + V2{-14, -14}, 70, hex(0xb5bdc9), hex(0x596170)), 5.f);
    for (int k = 0; k < 10; ++k) {
        float a = 18.f + 36.f * float(k);
        c.fill(polygon({polar(o, 28, a), polar(o, 48, a), polar(o, 26, a + 11)}),
               withAlpha(ink::kWhite, 0.25f));
    }
    Shape core = circle(o, 22);
    c.fill(inflate(core, 3), ink::kInk);
    c.fill(core, radial(o + V2{-8, -8}, 34, hex(0x8c95a4), hex(0x3f4552)));
    gloss(c, core, o + V2{-8, -9}, {7, 3.5f}, 45, 0.6f);
    return c;
}

Canvas spike() {
    Canvas c(100, 50);
    std::vector<Shape> parts{rectLTRB(4, 36, 96, 46, 3)};
    for (int k = 0; k < 4; ++k) {
        float x = float(k) * 23 + 4;
        parts.push_back(polygon({{x + 1, 38}, {x + 11.5f, 7}, {x + 22, 38}}));
    }
    Shape spikes = unite(parts);
    outlined(c, spikes, linear({0, 8}, hex(0xdfe5ec), {0, 44}, hex(0x7d8594)), 4.f);
    for (int k = 0; k < 4; ++k) {
        float x = float(k) * 23 + 4;
        c.fill(polygon({{x + 11.5f, 10}, {x + 11.5f, 36}, {x + 4, 36}}), withAlpha(ink::kWhite, 0.35f));
    }
    // Painted last, to draw the join that the union removed.
    c.fill(rectLTRB(4, 36, 96, 38), ink::kInk);
    return c;
}

Canvas wheel() {
    Canvas c(104, 104);
    V2 o{52, 52};
    Shape tyre = circle(o, 46);
    outlined(c, tyre, hex(0x3a3d4a), 6.f);
    for (int k = 0; k < 16; ++k)
        c.fill(intersect(tyre, roundRect(polar(o, 45, 22.5f * float(k)), {4, 2.2f}, 1, 22.5f * float(k))),
               hex(0x262833));
    Shape rim = circle(o, 34);
    c.fill(inflate(rim, 3), ink::kInk);
    c.fill(rim, kWood);
    c.fill(ring(o, 28, 6), kWoodLight);
    // Near the centre a later spoke's ink covers its neighbour. With a half width of 5.5 and 60
    // degrees between them, spokes overlap up to radius 11, which the hub and its outline, 12 in
    // all, hide.
    for (int k = 0; k < 6; ++k) {
        Shape spoke = capsule(o, polar(o, 31, 30.f + 60.f * float(k)), 3.5f);
        c.fill(inflate(spoke, 2), ink::kInk);
        c.fill(spoke, kWoodDark);
    }
    Shape hub = circle(o, 9);
    outlined(c, hub, kSteel, 3.f);
    c.fill(circle(o + V2{-2, -2}, 3), withAlpha(ink::kWhite, 0.7f));
    gloss(c, tyre, o + V2{-26, -26}, {10, 3}, 45, 0.25f);
    return c;
}

Canvas ropeLink() {
    Canvas c(18, 50);
    Shape rope = capsule({9, 9}, {9, 41}, 6);
    outlined(c, rope, hex(0xd8ae70), 3.f);
    // The lines rise 9 pixels to the right. y takes 2, 10 and so on up to 50, so the strands also
    // cross the rope's lower end.
    for (float y = 2; y < 56; y += 8)
        c.fill(intersect(rope, capsule({0, y}, {18, y - 9}, 1.5f)), hex(0xa77b43));
    rimShade(c, rope, {3, 0}, withAlpha(hex(0x8a5f2c), 0.6f));
    return c;
}

Canvas chainLink() {
    Canvas c(30, 54);
    Shape link = hollow(roundRect({15, 27}, {9, 21}, 9), 3.5f);
    // Outlining a hollow shape inks the inner edge too, as inflating it narrows the hole.
    outlined(c, link, linear({4, 0}, hex(0xe1e6ee), {26, 0}, hex(0x8b94a3)), 2.5f);
    c.fill(intersect(link, rectLTRB(3, 12, 9, 40)), withAlpha(ink::kWhite, 0.5f));
    return c;
}

Canvas door() {
    Canvas c(50, 200);
    Shape slab = rectLTRB(5, 5, 45, 195, 4);
    outlined(c, slab, kWood, 5.f);
    // Two grooves split the 40 pixel slab into three boards. The bevel that follows covers their
    // ends.
    for (float x : {18.3f, 31.6f})
        c.fill(intersect(slab, rectLTRB(x - 1, 0, x + 1, 200)), withAlpha(ink::kInk, 0.5f));
    bevel(c, slab, 3.f, kWoodLight, kWoodDark);
    for (float y : {34.f, 166.f}) {
        Shape band = intersect(slab, rectLTRB(0, y - 7, 50, y + 7));
        c.fill(intersect(slab, rectLTRB(0, y - 9.5f, 50, y + 9.5f)), ink::kInk);
        c.fill(band, linear({0, y - 7}, hex(0x9aa3b1), {0, y + 7}, hex(0x5f6776)));
        for (float x : {13.f, 37.f}) {
            c.fill(circle({x, y}, 3), ink::kInk);
            c.fill(circle({x - 0.7f, y - 0.7f}, 1.3f), withAlpha(ink::kWhite, 0.7f));
        }
    }
    return c;
}

Canvas button() {
    Canvas c(100, 40);
    Shape cap = rectLTRB(20, 10, 80, 30, 8);
    outlined(c, cap, linear({0, 10}, hex(0xff6b6b), {0, 30}, hex(0xc92f35)), 4.f);
    gloss(c, cap, {40, 15}, {12, 2.5f}, 0, 0.7f);
    // The base comes second and overlaps the cap's lower 3 pixels, so the cap appears to sit in
    // it.
    Shape base = rectLTRB(4, 27, 96, 36, 3);
    outlined(c, base, linear({0, 27}, hex(0xa7afbd), {0, 36}, hex(0x6c7482)), 4.f);
    return c;
}

Canvas portal() {
    Canvas c(130, 130);
    V2 o{65, 65};
    c.fill(circle(o, 50), radial(o, 50, hex(0xd8b4ff, 0.9f), hex(0x5b2a9e, 0.85f)));
    for (int arm = 0; arm < 3; ++arm) {
        std::vector<V2> pts;
        for (int i = 0; i <= 30; ++i) {
            float t = float(i) / 30.f;
            pts.push_back(polar(o, 4 + 42 * t, 120.f * float(arm) + 320.f * t));
        }
        c.fill(polyline(pts, 4.f), hex(0xa8f0ff, 0.85f), 3.f);
    }
    c.fill(circle(o, 10), ink::kWhite, 10.f);
    Shape band = ring(o, 52, 8);
    auto swirl = [o](V2 p) {
        float a = std::atan2(p.y - o.y, p.x - o.x);
        // atan2 jumps from pi to -pi on the left side. The factor 3 must stay whole so both give
        // the same colour; 2.5 would give sines of 1 and -1 and a visible seam.
        return mix(hex(0x39d5ff), hex(0xa855f7), 0.5f + 0.5f * std::sin(a * 3.f));
    };
    outlined(c, band, swirl, 4.f);
    c.fill(arc(o, 52, 100, 160, 2.5f), withAlpha(ink::kWhite, 0.7f));
    return c;
}

Canvas stone() {
    Canvas c(100, 80);
    Shape rock = inflate(
        polygon({{12, 44}, {20, 20}, {42, 10}, {70, 12}, {88, 28}, {90, 52}, {72, 68}, {36, 70}, {16, 60}}),
        4);
    outlined(c, rock, radial({38, 28}, 70, hex(0xb3bbc4), hex(0x7d8692)), 5.f);
    rimShade(c, rock, {6, 6}, hex(0x6c7480));
    c.fill(polyline({{56, 18}, {60, 30}, {54, 38}, {58, 48}}, 1.6f), withAlpha(ink::kInk, 0.55f));
    c.fill(polyline({{30, 50}, {38, 54}, {42, 62}}, 1.4f), withAlpha(ink::kInk, 0.45f));
    gloss(c, rock, {32, 24}, {12, 4}, 25, 0.5f);
    return c;
}

Canvas ball() {
    Canvas c(100, 100);
    V2 o{50, 50}, pole{46, 36};
    // White fills the odd places, so coloured wedges never touch, even where the last one meets
    // the first.
    const Col stripes[] = {hex(0xf0474b), hex(0xfdfdfd), hex(0xffcc33),
                           hex(0xfdfdfd), hex(0x3d8bfd), hex(0xfdfdfd)};
    auto beach = [&](V2 p) {
        float a = std::atan2(p.y - pole.y, p.x - pole.x) / (2 * kPi) + 0.5f;
        // a runs from 0 to 1. Straight right of the pole it's 0.5, giving wedge 3; straight left
        // it can be exactly 1, giving 6, and the modulo brings that back to 0 instead of reading
        // past the array.
        return stripes[int(a * 6.f) % 6];
    };
    Shape body = circle(o, 44);
    outlined(c, body, beach, 6.f);
    rimShade(c, body, {8, 8}, withAlpha(ink::kInk, 0.2f));
    outlined(c, circle(pole, 7), ink::kWhite, 2.5f);
    gloss(c, body, {30, 26}, {10, 5}, 45, 0.7f);
    return c;
}

Canvas fruit() {
    Canvas c(80, 84);
    V2 o{40, 46};
    Shape orange = circle(o, 30);
    c.fill(capsule({40, 20}, {43, 10}, 2.5f), ink::kInk);
    outlined(c, orange, radial(o + V2{-10, -10}, 48, hex(0xffb347), hex(0xf27a12)), 5.f);
    rimShade(c, orange, {5, 5}, hex(0xd9650c));
    Rng rng(404);
    for (int k = 0; k < 10; ++k) {
        V2 at = polar(o, rng.range(6, 24), rng.range(0, 360));
        c.fill(circle(at, 1.2f), withAlpha(hex(0xc55a0a), 0.5f));
    }
    gloss(c, orange, o + V2{-12, -12}, {8, 4}, 45, 0.75f);
    Shape leaf = roundRect({53, 14}, {12, 5.5f}, 5.5f, 25);
    outlined(c, leaf, hex(0x4fb43f), 3.f);
    c.fill(capsule({44, 18}, {62, 10}, 1.f), withAlpha(hex(0x2e7d2a), 0.8f));
    return c;
}

Canvas hingePin() {
    Canvas c(30, 30);
    V2 o{15, 15};
    std::vector<V2> hexagon;
    // Starting at 30 degrees puts corners at the top and bottom and flat sides left and right.
    for (int k = 0; k < 6; ++k)
        hexagon.push_back(polar(o, 10.5f, 30.f + 60.f * float(k)));
    Shape nut = inflate(polygon(hexagon), 0.5f);
    outlined(c, nut, radial(o + V2{-4, -4}, 16, hex(0xe2e7ee), kSteelDark), 3.f);
    c.fill(circle(o, 4.5f), ink::kInk);
    c.fill(circle(o + V2{-1, -1}, 1.5f), withAlpha(ink::kWhite, 0.6f));
    return c;
}

} // namespace

void drawLevelPieces(Sprites& out) {
    auto add = [&](const char* name, Canvas c) {
        // Reads the size before c is moved from. The 50 by 200 door, for example, gets {25, 100}.
        V2 centre{float(c.width()) / 2, float(c.height()) / 2};
        out.push_back({std::string("Level/") + name, kPpu, std::move(c), centre});
    };
    add("crate", crate());
    add("tnt", tnt());
    add("platform", platform());
    add("wall", wall());
    add("ground", ground());
    add("spike_ball", spikeBall());
    add("spike", spike());
    add("wheel", wheel());
    add("rope_link", ropeLink());
    add("chain_link", chainLink());
    add("door", door());
    add("button", button());
    add("portal", portal());
    add("stone", stone());
    add("ball", ball());
    add("hinge_pin", hingePin());
    // Pivots on the body rather than the middle of the picture.
    out.push_back({"Level/balloon", kPpu, balloon(), {65, 68}});
    // These pivots repeat the body centres used in balloon() and fruit(); the middle of the
    // fruit's canvas would be {40, 42}.
    out.push_back({"Level/fruit", kPpu, fruit(), {40, 46}});
}

} // namespace artgen

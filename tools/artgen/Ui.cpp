// Screen-space widgets (one pixel per unit). Light fills so the widgets can be tinted; icons are
// white inside a dark outline.
#include "Art.h"

#include <cmath>

namespace artgen {

namespace {

constexpr float kIconOut = 4.f;

// Gives the icons one canvas size, fill and outline so they match as a set. Shapes are laid out in
// the canvas's own 0 to 64 coordinates.
Canvas icon(const Shape& s) {
    Canvas c(64, 64);
    outlined(c, s, ink::kWhite, kIconOut);
    return c;
}

// Local frame along a direction: u forwards, v to its right.
struct Frame {
    V2 origin, u, v;
    V2 operator()(float a, float b) const { return origin + u * a + v * b; }
};

Shape arrowIcon() {
    const float k = std::sqrt(0.5f);
    // y grows downwards, so u = (k, -k) points up and to the right. The tip f(54, 0) lands at
    // about (50.2, 13.8).
    Frame f{{12, 52}, {k, -k}, {k, k}};
    // The head's back corners sit at 36, behind its notch at 40, which makes the barbs. The two
    // feathers are the same polygon with the sign of b flipped.
    return unite({capsule(f(6, 0), f(40, 0), 3.5f), polygon({f(54, 0), f(36, -10), f(40, 0), f(36, 10)}),
                  polygon({f(0, -8), f(9, -8), f(17, -1.5f), f(7, -1.5f)}),
                  polygon({f(0, 8), f(9, 8), f(17, 1.5f), f(7, 1.5f)})});
}

Shape balloonIcon() {
    // The knot's top at y 43 lies inside the ellipse, which ends at 45, so the parts join without
    // a gap. The string starts on the knot's lower edge.
    return unite({ellipse({32, 26}, {16, 19}), polygon({{32, 43}, {37, 50}, {27, 50}}),
                  polyline({{32, 50}, {29, 55}, {33, 59}}, 1.6f)});
}

Shape bombIcon() {
    V2 o{29, 37};
    // The cap and the start of the fuse are placed from o and follow the body. The fuse's other
    // points and the spark are absolute, so moving o means moving them too.
    return unite({circle(o, 17), roundRect(polar(o, 17, 45), {5, 4}, 1.5f, -45),
                  polyline({polar(o, 21, 45), {46, 16}, {50, 12}}, 2.f), star({51, 11}, 6, 7, 3, 0)});
}

Shape pauseIcon() { return unite(rectLTRB(18, 14, 28, 50, 3), rectLTRB(36, 14, 46, 50, 3)); }

// The triangle is drawn smaller than the wanted icon because inflate adds 3 on every side.
Shape playIcon() { return inflate(polygon({{23, 15}, {49, 32}, {23, 49}}), 3); }

Shape homeIcon() {
    Shape roof = inflate(polygon({{32, 11}, {53, 30}, {11, 30}}), 2);
    // The walls start at y 27, above the roof's base at 30, so the two overlap. The door runs on
    // to 60, past the wall's end at 52, to cut the bottom edge open.
    return subtract(unite(roof, rectLTRB(16, 27, 48, 52, 2)), rectLTRB(27, 37, 37, 60, 2));
}

Shape restartIcon() {
    V2 o{32, 33};
    const float r = 16, end = 30;
    // At angle 0 the tangent is (0, -1) and the normal (1, 0); turning both by end keeps the
    // arrowhead in line with the arc when end changes.
    V2 tip = polar(o, r, end), tangent = rotate({0, -1}, end), normal = rotate({1, 0}, end);
    // The arc runs from 90 to 382 degrees and leaves a gap of 68. It stops 8 degrees short of the
    // tip's angle, so its end lies under the arrowhead.
    return unite(
        arc(o, r, 90, 360 + end - 8, 4.5f),
        polygon({tip + tangent * 11, tip + normal * 11 - tangent * 3, tip - normal * 11 - tangent * 3}));
}

Shape nextIcon() {
    return unite(inflate(polygon({{17, 16}, {41, 32}, {17, 48}}), 2), rectLTRB(43, 14, 50, 50, 2));
}

Shape lockIcon() {
    // The legs continue the arc at x = 32 - 11 and 32 + 11 and reach y 31, just inside the body
    // that starts at 30.
    Shape shackle = unite({arc({32, 25}, 11, 0, 180, 3.5f), capsule({21, 25}, {21, 31}, 3.5f),
                           capsule({43, 25}, {43, 31}, 3.5f)});
    Shape body = rectLTRB(14, 30, 50, 54, 5);
    Shape keyhole = unite(circle({32, 39}, 4), rectLTRB(30.5f, 39, 33.5f, 47, 1));
    // The keyhole is cut from the body before the shackle joins, so the cut can only affect the
    // body.
    return unite(shackle, subtract(body, keyhole));
}

Shape starIcon() { return inflate(star({32, 34}, 5, 23, 10, 90), 1.5f); }

Shape trophyIcon() {
    // The half plane keeps what lies below y 16, leaving the lower part of the circle. The rim
    // covers 11 to 18 and hides the cut; the handles are centred on its ends, x 17 and 47.
    Shape bowl =
        unite(intersect(circle({32, 18}, 15), halfPlane({0, 16}, {0, -1})), rectLTRB(17, 11, 47, 18, 2));
    return unite({bowl, arc({17, 21}, 7, 90, 270, 2.5f), arc({47, 21}, 7, -90, 90, 2.5f),
                  rectLTRB(29, 30, 35, 44), rectLTRB(24, 41, 40, 46, 1), rectLTRB(19, 46, 45, 53, 2)});
}

Shape shopIcon() {
    Shape body = rectLTRB(13, 24, 51, 54, 6);
    return unite(body, arc({32, 24}, 10, 0, 180, 3.5f));
}

Shape moreIcon() {
    return unite({rectLTRB(13, 13, 29, 29, 4), rectLTRB(35, 13, 51, 29, 4), rectLTRB(13, 35, 29, 51, 4),
                  rectLTRB(35, 35, 51, 51, 4)});
}

// The arc covers 280 degrees from 130 to 410, leaving an 80-degree gap centred on 90, straight up,
// where the bar passes through.
Shape exitIcon() { return unite(arc({32, 34}, 16, 130, 410, 4.5f), capsule({32, 11}, {32, 31}, 4.5f)); }

Shape backIcon() {
    return inflate(polygon({{13, 32}, {31, 14}, {31, 25}, {50, 25}, {50, 39}, {31, 39}, {31, 50}}), 2);
}

// A lemniscate traced as one closed line.
Shape infinityIcon() {
    std::vector<V2> pts;
    // Runs to 64 inclusive so that the last point falls on the first and closes the line. At t = 0
    // the point is (53, 32); a quarter of the way round it crosses the centre (32, 32).
    for (int i = 0; i <= 64; ++i) {
        float t = float(i) / 64 * 6.2831853f, d = 1 + std::sin(t) * std::sin(t);
        pts.push_back({32 + 21 * std::cos(t) / d, 32 + 21 * std::sin(t) * std::cos(t) / d});
    }
    return polyline(pts, 3.5f);
}

Shape checkIcon() { return polyline({{15, 33}, {27, 45}, {49, 20}}, 5.f); }

Shape closeIcon() { return unite(capsule({19, 19}, {45, 45}, 5), capsule({45, 19}, {19, 45}, 5)); }

// A light raised face: white at the top, a grey lip along the bottom.
void raised(Canvas& c, const Shape& s, float top, float bottom, float lip) {
    outlined(c, s, linear({0, top}, hex(0xffffff), {0, bottom}, hex(0xe7ebf2)), 5.f);
    c.fill(intersect(s, halfPlane({0, bottom - lip}, {0, -1})), hex(0xcdd4e1));
    // A band 3 units high centred on the lip's edge; for the button that is 61.5 to 64.5. The
    // width of 10000 only has to exceed the widget, as the intersection trims it.
    c.fill(intersect(s, rectLTRB(0, bottom - lip - 1.5f, 10000, bottom - lip + 1.5f)),
           withAlpha(hex(0xb5bdcc), 0.8f));
}

Canvas button() {
    Canvas c(220, 80);
    // The 5-unit margin on each side matches the outline width used by raised.
    Shape s = rectLTRB(5, 5, 215, 75, 22);
    raised(c, s, 5, 75, 12);
    gloss(c, s, {110, 15}, {86, 3.5f}, 0, 0.9f);
    return c;
}

Canvas roundButton() {
    Canvas c(96, 96);
    Shape s = circle({48, 48}, 43);
    // 5 and 91 are 48 - 43 and 48 + 43, the top and bottom of the circle.
    raised(c, s, 5, 91, 12);
    gloss(c, s, {36, 22}, {14, 4.5f}, 25, 0.9f);
    return c;
}

// A square face for level buttons.
Canvas tile() {
    Canvas c(150, 150);
    Shape s = rectLTRB(5, 5, 145, 145, 30);
    raised(c, s, 5, 145, 14);
    gloss(c, s, {52, 24}, {30, 5}, 0, 0.9f);
    return c;
}

// Uniform along its edges so it stretches as nine slices (corners stay within 48 px).
Canvas panel() {
    Canvas c(600, 420);
    // The corners end at 6 + 36 = 42, and those of the inner line at 20 + 24 = 44, so both fit in
    // the 48 px.
    Shape s = rectLTRB(6, 6, 594, 414, 36);
    outlined(c, s, hex(0xfbf7ef), 6.f);
    c.fill(hollow(rectLTRB(20, 20, 580, 400, 24), 1.5f), hex(0xe3d9c6));
    // The shape minus a copy moved up by 7 leaves a strip along the bottom edge.
    c.fill(subtract(s, translate(s, {0, -7})), hex(0xe8dfcd));
    return c;
}

Canvas highlight() {
    Canvas c(110, 110);
    V2 o{55, 55};
    // The wide faint ring goes down first, so the narrow bright one on the same radius stays crisp
    // on top.
    c.fill(ring(o, 38, 6), withAlpha(ink::kWhite, 0.55f), 20.f);
    c.fill(ring(o, 38, 3), withAlpha(ink::kWhite, 0.95f), 2.f);
    return c;
}

Canvas barBackground() {
    Canvas c(400, 32);
    Shape s = rectLTRB(3, 3, 397, 29, 13);
    outlined(c, s, hex(0x2e3140), 3.f);
    // Here the copy moves down, so the strip left over is along the top and the bar looks sunken.
    c.fill(subtract(s, translate(s, {0, 4})), hex(0x1f212c));
    return c;
}

Canvas barFill() {
    Canvas c(400, 32);
    // Same canvas size as the background but inset by 6 instead of 3, so a full bar leaves an even
    // rim when both are drawn at one position.
    Shape s = rectLTRB(6, 6, 394, 26, 10);
    c.fill(s, linear({0, 6}, hex(0xffffff), {0, 26}, hex(0xd9dfe9)));
    gloss(c, s, {200, 11}, {185, 2}, 0, 0.9f);
    return c;
}

// "QUIVER" built from round strokes, with an arrow flying behind it from a bow on the left.
Canvas logo() {
    Canvas c(640, 200);
    // sr is half the stroke width. Stroke centres therefore run from t = 49 to b = 133, and their
    // round ends reach exactly to top and bottom.
    const float top = 36, bottom = 146, sr = 13, mid = (top + bottom) / 2;
    const float t = top + sr, b = bottom - sr;
    std::vector<Shape> letters;
    // The left edge of the current letter. After each one x moves on by the letter's width plus a
    // gap of 16; Q takes 110 + 16, so U starts at 208.
    float x = 82;
    // Q
    V2 q{x + 55, mid};
    // The centre line's radius of 42 plus half a stroke of 13 gives 55, half the letter height.
    letters.push_back(ring(q, 55 - sr, sr));
    letters.push_back(capsule(q + V2{16, 20}, q + V2{46, 50}, sr * 0.9f));
    x += 110 + 16;
    // U
    float ur = 22;
    // The legs stop at b - ur, where the half circle of the same radius takes over.
    letters.push_back(capsule({x + sr, t}, {x + sr, b - ur}, sr));
    letters.push_back(capsule({x + sr + 2 * ur, t}, {x + sr + 2 * ur, b - ur}, sr));
    letters.push_back(arc({x + sr + ur, b - ur}, ur, 180, 360, sr));
    x += 2 * sr + 2 * ur + 16;
    // I
    letters.push_back(capsule({x + sr, t}, {x + sr, b}, sr));
    x += 2 * sr + 16;
    // V
    letters.push_back(capsule({x + sr, t}, {x + 38, b}, sr));
    // Both strokes end at x + 38, the middle of the 76-wide letter.
    letters.push_back(capsule({x + 76 - sr, t}, {x + 38, b}, sr));
    x += 76 + 16;
    // E
    letters.push_back(capsule({x + sr, t}, {x + sr, b}, sr));
    letters.push_back(capsule({x + sr, t}, {x + 54, t}, sr));
    letters.push_back(capsule({x + sr, mid}, {x + 46, mid}, sr));
    letters.push_back(capsule({x + sr, b}, {x + 54, b}, sr));
    x += 66 + 16;
    // R
    float rr = (mid - t) / 2;
    letters.push_back(capsule({x + sr, t}, {x + sr, b}, sr));
    letters.push_back(capsule({x + sr, t}, {x + 30, t}, sr));
    letters.push_back(capsule({x + sr, mid}, {x + 30, mid}, sr));
    // rr is half the distance between the two horizontal strokes, 21, so the arc meets the ends of
    // both.
    letters.push_back(arc({x + 30, t + rr}, rr, -90, 90, sr));
    letters.push_back(capsule({x + 28, mid}, {x + 58, b}, sr));
    // Joined into one shape so that the outline runs around the word and the gradient spans all
    // letters at once.
    Shape word = unite(letters);

    // The bow on the left, bulging towards the word, and the arrow nocked on its string.
    const float ay = mid - 2;
    // The sine is 0 at both ends and 1 in the middle: the limb goes from (28, 22) through (62,
    // 100) to (28, 178), meeting the string at both tips.
    std::vector<V2> limb;
    for (int i = 0; i <= 24; ++i) {
        float s = float(i) / 24.f;
        limb.push_back({28 + 34 * std::sin(s * kPi), 22 + 156 * s});
    }
    c.fill(capsule({28, 22}, {28, 178}, 1.5f), ink::kInk, 1.f);
    c.fill(capsule({28, 22}, {28, 178}, 1.2f), hex(0xf3eee2));
    outlined(c, polyline(limb, 5.f), hex(0xc98b4f), 4.f);
    outlined(c, roundRect({61, 100}, {6, 12}, 4), hex(0x6b3f22), 3.f);
    Shape feathers = unite(polygon({{22, ay - 13}, {44, ay - 13}, {58, ay - 2}, {34, ay - 2}}),
                           polygon({{22, ay + 13}, {44, ay + 13}, {58, ay + 2}, {34, ay + 2}}));
    outlined(c, feathers, hex(0x3d8bfd), 3.f);
    // Drawn after the bow, grip and feathers, so the shaft lies over them; the word comes last and
    // covers the shaft.
    outlined(c, capsule({26, ay}, {590, ay}, 3.5f), hex(0xd9a066), 3.f);
    Shape head = polygon({{584, ay - 16}, {630, ay}, {584, ay + 16}, {594, ay}});
    outlined(c, head, hex(0xd3dce6), 3.f);
    c.fill(intersect(head, halfPlane({0, ay}, {0, -1})), hex(0x9aa6b5));

    // The shadow is grown by 7 to match the word's outline, then moved down by 6 so it shows below
    // the letters.
    c.fill(translate(inflate(word, 7), {0, 6}), withAlpha(ink::kInk, 0.35f), 3.f);
    outlined(c, word, linear({0, top}, hex(0xffe066), {0, bottom}, hex(0xff9a1f)), 7.f);
    // Lightens only the part of the letters above top + 30, that is y 66.
    c.fill(intersect(word, halfPlane({0, top + 30}, {0, 1})), withAlpha(ink::kWhite, 0.3f));
    return c;
}

} // namespace

void drawUi(Sprites& out) {
    auto add = [&](const char* name, Canvas c) {
        // The centre is worked out before the canvas is moved into the sprite.
        V2 centre{float(c.width()) / 2, float(c.height()) / 2};
        out.push_back({std::string("UI/") + name, 1, std::move(c), centre});
    };
    add("button", button());
    add("button_round", roundButton());
    add("panel", panel());
    add("icon_arrow", icon(arrowIcon()));
    add("icon_balloon", icon(balloonIcon()));
    add("icon_bomb", icon(bombIcon()));
    add("icon_pause", icon(pauseIcon()));
    add("icon_play", icon(playIcon()));
    add("icon_home", icon(homeIcon()));
    add("icon_restart", icon(restartIcon()));
    add("icon_next", icon(nextIcon()));
    add("icon_lock", icon(lockIcon()));
    add("icon_star", icon(starIcon()));
    add("icon_trophy", icon(trophyIcon()));
    add("icon_close", icon(closeIcon()));
    add("icon_shop", icon(shopIcon()));
    add("icon_more", icon(moreIcon()));
    add("icon_exit", icon(exitIcon()));
    add("icon_back", icon(backIcon()));
    add("icon_infinite", icon(infinityIcon()));
    add("icon_check", icon(checkIcon()));
    add("tile", tile());
    add("highlight", highlight());
    add("logo", logo());
    // Bars grow from their left end.
    out.push_back({"UI/bar_bg", 1, barBackground(), {0, 16}});
    // Shares the background's pivot, the middle of the left edge (half of the height 32), so the
    // two line up and scaling keeps the left end in place.
    out.push_back({"UI/bar_fill", 1, barFill(), {0, 16}});
}

} // namespace artgen

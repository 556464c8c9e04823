// The in-game background and the small effect sprites.
#include "Art.h"

#include <cmath>
#include <cstdint>

namespace artgen {

namespace {

// A ridge y = base + sum of sines with whole periods across the width, so it wraps seamlessly.
struct Wave {
    // Amplitude is in pixels and phase in radians. A fractional harmonic would leave a step at the
    // seam; harmonic 2 across 1240 pixels repeats every 620.
    float harmonic, amplitude, phase;
};

Shape hills(float width, float height, float base, std::vector<Wave> waves) {
    // The smallest y any crest can reach, so the highest point on screen. For the far ridge it is
    // 350 - 38 - 20 - 9 = 283.
    float lowest = base;
    for (const Wave& w : waves)
        lowest -= std::abs(w.amplitude);
    return {[=](V2 p) {
                float y = base, slope = 0;
                for (const Wave& w : waves) {
                    float k = 2 * kPi * w.harmonic / width;
                    y += w.amplitude * std::sin(k * p.x + w.phase);
                    slope += w.amplitude * k * std::cos(k * p.x + w.phase);
                }
                // Negative below the ridge, where the ground is. The vertical gap overstates the
                // distance on slopes, so it is divided by the slope's length factor to keep the
                // edge equally soft along the ridge.
                return (y - p.y) / std::sqrt(1 + slope * slope);
            },
            {-1e6f, lowest, 1e6f, height}};
}

// Repeats the sum in hills(). Both must get the same width, base and waves, or trees will float
// above or sink into their ridge.
float ridgeY(float width, float base, const std::vector<Wave>& waves, float x) {
    float y = base;
    for (const Wave& w : waves)
        y += w.amplitude * std::sin(2 * kPi * w.harmonic / width * x + w.phase);
    return y;
}

void cloud(Canvas& c, V2 at, float s) {
    Shape puff = unite({circle(at + V2{-34, 0} * s, 22 * s), circle(at + V2{-8, -18} * s, 30 * s),
                        circle(at + V2{24, -10} * s, 25 * s), circle(at + V2{46, 4} * s, 18 * s),
                        roundRect(at + V2{6, 8} * s, {52 * s, 14 * s}, 14 * s)});
    // Cuts the puffs, which reach 22 * s below `at`, to a flat underside at 20 * s.
    Shape body = intersect(puff, halfPlane(at + V2{0, 20 * s}, {0, 1}));
    // The shadow goes first so the cloud covers most of it. Wrapping in x carries overhang to the
    // other side: at x 0 and scale 1 a cloud reaches -56, which shows up at 1184.
    c.fillWrapped(translate(body, {6, 8}), hex(0x4f8fc4, 0.12f), true, false, 6.f);
    c.fillWrapped(body, hex(0xffffff, 0.96f), true, false, 2.f);
    c.fillWrapped(intersect(body, halfPlane(at + V2{0, 8 * s}, {0, -1})), hex(0xdcebf7, 0.8f), true, false,
                  2.f);
}

// Measures upwards from the foot, so offsets in y are negative; the crown's top is 54 * s above
// it. The crown is painted over the trunk's upper end.
void tree(Canvas& c, V2 foot, float s, Col leaves) {
    c.fillWrapped(capsule(foot, foot + V2{0, -26 * s}, 3.5f * s), hex(0x7a5a3c), true, false, 1.5f);
    Shape crown = unite({circle(foot + V2{0, -38 * s}, 16 * s), circle(foot + V2{-11, -28 * s}, 11 * s),
                         circle(foot + V2{11, -29 * s}, 12 * s)});
    c.fillWrapped(crown, leaves, true, false, 1.5f);
    c.fillWrapped(intersect(crown, circle(foot + V2{-5, -44 * s}, 9 * s)), withAlpha(ink::kWhite, 0.18f),
                  true, false, 3.f);
}

// The colours of one world's backdrop: sky, light (sun or moon), three hill ridges and their trees.
struct Palette {
    // The palettes below are filled in by position, so a new or moved field means changing each of
    // them. In a pair such as far0 and far1, the first colour is the top of the gradient.
    uint32_t skyTop, skyBottom, light, glow;
    float lightGlowAlpha;
    bool clouds, stars;
    uint32_t far0, far1, mid0, mid1, near0, near1, midTree, nearTree;
    unsigned seed;
};

Canvas background(const Palette& k) {
    const float w = 1240, h = 600;
    Canvas c{int(w), int(h)};
    c.fill(rectLTRB(0, 0, w, h), linear({0, 0}, hex(k.skyTop), {0, 470}, hex(k.skyBottom)));
    // Stars, clouds and trees draw from this one generator in turn, so adding or removing a draw
    // moves whatever is placed after it.
    Rng rng(k.seed);
    if (k.stars)
        for (int i = 0; i < 90; ++i)
            c.fill(circle({rng.range(0, w), rng.range(0, 300)}, rng.range(0.8f, 2.2f)),
                   hex(0xffffff, rng.range(0.4f, 0.9f)), 1.f);
    V2 sun{960, 110};
    // A ramp of 90 around radius 90 fades the glow from radius 45 to 135. The disc of radius 44
    // then covers its flat middle.
    c.fill(circle(sun, 90), hex(k.glow, k.lightGlowAlpha), 90.f);
    c.fill(circle(sun, 44), hex(k.light), 3.f);

    if (k.clouds)
        for (int i = 0; i < 7; ++i) {
            // One cloud per column of about 177 pixels, shifted by up to 90, looks random without
            // bunching up.
            V2 at{float(i) * (w / 7) + rng.range(0, 90), rng.range(70, 250)};
            cloud(c, at, rng.range(0.7f, 1.25f));
        }

    const std::vector<Wave> far{{2, 38, 0.5f}, {5, 20, 1.3f}, {9, 9, 2.1f}};
    const std::vector<Wave> mid{{3, 32, 2.f}, {7, 16, 0.2f}};
    const std::vector<Wave> near{{4, 22, 1.f}, {11, 10, 3.f}};
    // From here on the layers go from far to near, each ridge covering the lower part of what
    // stands behind it.
    c.fill(hills(w, h, 350, far), linear({0, 290}, hex(k.far0), {0, 460}, hex(k.far1)), 1.5f);
    for (int i = 0; i < 12; ++i) {
        float x = float(i) * (w / 12) + rng.range(0, 60);
        // The foot is 6 pixels below the mid ridge line, and the mid ridge, painted next, buries
        // it. Base 435 and `mid` must match that fill.
        tree(c, {x, ridgeY(w, 435, mid, x) + 6}, rng.range(0.6f, 0.8f), hex(k.midTree));
    }
    c.fill(hills(w, h, 435, mid), linear({0, 390}, hex(k.mid0), {0, 520}, hex(k.mid1)), 1.5f);
    for (int i = 0; i < 8; ++i) {
        float x = float(i) * (w / 8) + rng.range(0, 90);
        tree(c, {x, ridgeY(w, 515, near, x) + 8}, rng.range(0.9f, 1.15f), hex(k.nearTree));
    }
    c.fill(hills(w, h, 515, near), linear({0, 480}, hex(k.near0), {0, 600}, hex(k.near1)), 1.5f);
    return c;
}

// World 1: a clear day; world 2: an autumn evening; world 3: a moonlit night.
const Palette kDay{0x56ade8, 0xd9f2fb, 0xfff2b3, 0xfff7cf, 0.35f, true,  false, 0xb3dfd3, 0x9ccfbf,
                   0x86c98c, 0x6fb879, 0x67b865, 0x4d9c50, 0x6fb784, 0x4e9e5a, 505};
const Palette kEvening{0xe9845c, 0xfbe3b5, 0xfff0c0, 0xffd27a, 0.45f, true,  false, 0xe2b48f, 0xd49b78,
                       0xc98a4f, 0xb8733f, 0xa8743a, 0x8a5a2b, 0xd0702f, 0xb5542a, 606};
// The only palette with stars and without clouds.
const Palette kNight{0x141c3d, 0x3b4f86, 0xf3f1de, 0xc9d6ff, 0.25f, false, true,  0x33456e, 0x2b3b60,
                     0x24405a, 0x1d3449, 0x1a3a3a, 0x122a2b, 0x2e5b57, 0x1f4a43, 707};

Canvas blood() {
    Canvas c(24, 32);
    // The triangle's lower corners are 7.8 from the circle's centre, just inside its radius of 8,
    // so the sides run into the round part without a step.
    Shape drop = unite(circle({12, 21}, 8), polygon({{12, 2}, {19.4f, 18.5f}, {4.6f, 18.5f}}));
    // The rim is the same shape grown by 2 pixels and painted underneath.
    c.fill(inflate(drop, 2), hex(0x7a0f1c));
    c.fill(drop, hex(0xd62839));
    gloss(c, drop, {9, 19}, {2.2f, 3.5f}, 20, 0.7f);
    return c;
}

Canvas popShard() {
    Canvas c(24, 24);
    Shape shard = polygon({{4, 7}, {20, 3}, {14, 21}});
    c.fill(inflate(shard, 2), hex(0xff7aa8));
    c.fill(shard, hex(0xfff6fa));
    c.fill(polygon({{8, 8}, {16, 6}, {13, 11}}), withAlpha(ink::kWhite, 0.9f));
    return c;
}

Canvas spark() {
    Canvas c(32, 32);
    V2 o{16, 16};
    // Fades from radius 5 to 15, so the glow ends inside the 32 pixel canvas.
    c.fill(circle(o, 10), hex(0xffc933, 0.6f), 10.f);
    c.fill(star(o, 4, 15, 3.5f, 90), hex(0xfff0a0));
    c.fill(star(o, 4, 8, 2.5f, 45), hex(0xfff0a0));
    c.fill(circle(o, 3), ink::kWhite);
    return c;
}

Canvas smoke() {
    Canvas c(64, 64);
    Shape puff =
        unite({circle({27, 36}, 14), circle({38, 30}, 14), circle({37, 41}, 12), circle({28, 26}, 10)});
    // The ramp reaches 6 pixels beyond the grown puff, and the circles are placed so that it fades
    // out before the canvas border.
    c.fill(inflate(puff, 2), hex(0xb3b9c3, 0.85f), 12.f);
    c.fill(circle({29, 29}, 11), hex(0xeceef2, 0.8f), 16.f);
    return c;
}

Canvas touchCircle() {
    Canvas c(80, 80);
    V2 o{40, 40};
    // The disc ends at radius 31, under the ring's band from 29.5 to 36.5, so no gap shows between
    // them.
    c.fill(circle(o, 31), withAlpha(ink::kWhite, 0.15f));
    outlined(c, ring(o, 33, 3.5f), ink::kWhite, 2.5f);
    return c;
}

Canvas aimArrow() {
    Canvas c(200, 40);
    for (int k = 0; k < 7; ++k) {
        // Seven dots grow towards the head, from radius 3.5 at x 12 to 6.2 at x 144, which leaves
        // space before the head at 158.
        float x = 12 + 22 * float(k), r = 3.5f + 0.45f * float(k);
        outlined(c, circle({x, 20}, r), ink::kWhite, 2.5f);
    }
    outlined(c, polygon({{158, 7}, {195, 20}, {158, 33}, {166, 20}}), ink::kWhite, 3.f);
    return c;
}

Canvas strengthBar() {
    Canvas c(100, 20);
    // A radius of 7 is half the 14 pixel height, so the ends are half circles.
    outlined(c, rectLTRB(3, 3, 97, 17, 7), ink::kWhite, 3.f);
    return c;
}

} // namespace

void drawScenery(Sprites& out) {
    // {620, 300} is the middle of the 1240 by 600 canvas and has to follow any change of size in
    // background().
    out.push_back({"bg_ingame", 20, background(kDay), {620, 300}});
    out.push_back({"Backgrounds/world2", 20, background(kEvening), {620, 300}});
    out.push_back({"Backgrounds/world3", 20, background(kNight), {620, 300}});
    auto add = [&](const char* name, Canvas c) {
        // Taken before the canvas is moved into the sprite.
        V2 centre{float(c.width()) / 2, float(c.height()) / 2};
        out.push_back({std::string("Effects/") + name, 100, std::move(c), centre});
    };
    add("blood", blood());
    add("pop", popShard());
    add("spark", spark());
    add("smoke", smoke());
    add("touch_circle", touchCircle());
    // These two skip `add` because their point is the middle of the left edge, not the centre.
    out.push_back({"Effects/aim_arrow", 100, aimArrow(), {0, 20}});
    out.push_back({"Effects/strength_bar", 100, strengthBar(), {0, 10}});
}

} // namespace artgen

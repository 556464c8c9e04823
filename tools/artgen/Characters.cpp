// Stick-figure parts for the player, enemies and allies. Every part is its own sprite so the
// figures can fall apart as ragdolls; limbs hang downwards with their pivot on the joint at the top.
#include "Art.h"

namespace artgen {

namespace {

// Paints the body parts of three figures and the player's bow and appends them as sprites to the
// caller's list. drawCharacters is the entry: it calls one builder per part, and each builder
// returns a fresh canvas painted from back to front, so the order of the calls decides what covers
// what. A Look supplies the face and the accent colours, which lets one builder serve several
// figures. Coordinates are pixels with y pointing down, and each pivot given in drawCharacters has
// to agree with the geometry inside its builder.
constexpr float kOut = 6.f;
constexpr int kPpu = 100;

enum class Face { Player, Enemy, Ally };

// The face picks the branch in head and torso; a face without a branch there would get only the
// plain shared shapes. accentDark shades the torso rim and fills the plain limbs, accentLight is
// for highlights.
struct Look {
    Face face;
    Col accent, accentDark, accentLight;
};

const Look kPlayer{Face::Player, hex(0x3d8bfd), hex(0x2a5cb0), hex(0x8cc0ff)};
const Look kEnemy{Face::Enemy, hex(0xe5484d), hex(0xa3262c), hex(0xff8e8f)};
const Look kAlly{Face::Ally, hex(0x45b865), hex(0x2a7f45), hex(0x97e3a9)};

const Col kCheek = hex(0xff8f9c, 0.4f);

// r is the head's radius, not the eye's: 40 gives half-axes of 3.6 by 5.4. The glint's offset and
// size are fixed pixels, so they suit heads of about that radius.
void eye(Canvas& c, V2 at, float r) {
    c.fill(ellipse(at, {r * 0.09f, r * 0.135f}), ink::kInk);
    c.fill(circle(at + V2{-1.2f, -2.4f}, 1.7f), ink::kWhite);
}

// A heart of this width, its notch at the top and its point size * 0.62 below the centre.
Shape friendHeart(V2 c, float size) {
    // For size 36 the lobes have radius 9.72 and centres 8.75 to each side, about 36.9 across in
    // total.
    float r = size * 0.27f;
    V2 l = c + V2{-r * 0.9f, -r * 0.5f}, rt = c + V2{r * 0.9f, -r * 0.5f};
    // The triangle's upper corners lie 0.996 r from the lobe centres, just inside the rims, so its
    // sides leave the lobes without a step.
    return unite({circle(l, r), circle(rt, r),
                  polygon({l + V2{-r * 0.95f, r * 0.3f}, rt + V2{r * 0.95f, r * 0.3f}, c + V2{0, size * 0.6f}})});
}

// The ink goes first, 3 pixels larger, and the colour over it leaves a dark line along the band's
// edges. Clipping both to the head lets callers pass bands that overshoot it.
void headband(Canvas& c, const Shape& head, const Shape& band, Col colour) {
    c.fill(intersect(head, inflate(band, 3.f)), ink::kInk);
    c.fill(intersect(head, band), colour);
}

// o is the centre of the head and also the sprite's pivot. With radius 40 and the outline, the
// head reaches 46 pixels from o; headband tails reach about 70 to the left, so o.x = 72 just holds
// them.
Canvas head(const Look& look, V2 o, int w, int h) {
    const float r = 40.f;
    Canvas c(w, h);
    Shape shape = circle(o, r);
    if (look.face != Face::Ally) {
        // Knot tails fly out behind the head.
        V2 knot{o.x - r * 0.93f, o.y - r * 0.38f};
        Shape tails = unite(capsule(knot, knot + V2{-21, -9}, 5.5f), capsule(knot, knot + V2{-17, 12}, 5.f));
        outlined(c, tails, look.accent, kOut);
        c.fill(capsule(knot + V2{-4, -2}, knot + V2{-17, -7}, 1.6f), withAlpha(look.accentLight, 0.8f));
    }
    // Painted after the tails so that the head covers their roots.
    outlined(c, shape, ink::kCream, kOut);
    rimShade(c, shape, {7, 7}, ink::kCreamShade);
    gloss(c, shape, o + V2{-r * 0.45f, -r * 0.5f}, {r * 0.22f, r * 0.11f}, 40, 0.8f);

    switch (look.face) {
    case Face::Player: {
        headband(c, shape, rectLTRB(o.x - r - 2, o.y - r * 0.66f, o.x + r + 2, o.y - r * 0.36f), look.accent);
        c.fill(intersect(shape, rectLTRB(o.x - r, o.y - r * 0.6f, o.x + r, o.y - r * 0.55f)),
               withAlpha(look.accentLight, 0.9f));
        outlined(c, circle({o.x - r * 0.93f, o.y - r * 0.48f}, 6.f), look.accent, 3.f);
        // Looking right, the way the figure faces.
        eye(c, o + V2{r * 0.14f, r * 0.02f}, r);
        eye(c, o + V2{r * 0.56f, r * 0.02f}, r);
        c.fill(circle(o + V2{r * 0.66f, r * 0.34f}, 5.f), kCheek, 3.f);
        c.fill(arc(o + V2{r * 0.36f, r * 0.2f}, r * 0.22f, 205, 325, 2.6f), ink::kInk);
        break;
    }
    case Face::Enemy: {
        // The bandana is the side above a tilted edge: the edge passes 12 pixels above the centre
        // and climbs another 4.8 by the right rim.
        Shape bandana = halfPlane(o + V2{0, -r * 0.3f}, {0.12f, 1.f});
        headband(c, shape, bandana, look.accent);
        // Offsets are in head radii. The dots are clipped to the bandana because some sit close to
        // its edge: the one at 0.62, -0.42 is about 1.8 pixels from it with a radius of 3.2.
        for (V2 d :
             {V2{-0.5f, -0.62f}, V2{-0.1f, -0.8f}, V2{0.32f, -0.6f}, V2{0.62f, -0.42f}, V2{-0.72f, -0.3f}})
            c.fill(intersect(intersect(shape, bandana), circle(o + d * r, 3.2f)),
                   withAlpha(ink::kWhite, 0.85f));
        outlined(c, circle({o.x - r * 0.93f, o.y - r * 0.42f}, 6.f), look.accent, 3.f);
        eye(c, o + V2{-r * 0.28f, r * 0.12f}, r);
        eye(c, o + V2{r * 0.28f, r * 0.12f}, r);
        // Angry brows: the inner ends dip towards the nose.
        c.fill(capsule(o + V2{-r * 0.52f, -r * 0.12f}, o + V2{-r * 0.1f, r * 0.0f}, 3.6f), ink::kInk);
        c.fill(capsule(o + V2{r * 0.52f, -r * 0.12f}, o + V2{r * 0.1f, r * 0.0f}, 3.6f), ink::kInk);
        // Arc angles have 90 pointing up, so 40 to 140 is the top of the circle, a frown; the
        // smiles use the lower part, such as 210 to 330.
        c.fill(arc(o + V2{0, r * 0.72f}, r * 0.2f, 40, 140, 2.6f), ink::kInk);
        break;
    }
    case Face::Ally: {
        // Two pixels inside the rim, so the stem is rooted in the head rather than touching it.
        V2 top{o.x + 2, o.y - r + 2};
        V2 tip = top + V2{3, -14};
        Shape sprout = unite({capsule(top, tip, 2.6f), roundRect(tip + V2{10, -3}, {11, 5.5f}, 5.5f, 30),
                              roundRect(tip + V2{-10, -4}, {10, 5}, 5, -35)});
        outlined(c, sprout, look.accent, 3.5f);
        c.fill(capsule(tip + V2{3, -3}, tip + V2{16, -8}, 1.3f), withAlpha(look.accentLight, 0.9f));
        // Redraw the top of the head over the stem root.
        c.fill(intersect(shape, circle(top + V2{0, 6}, 5.f)), ink::kCream);
        eye(c, o + V2{-r * 0.28f, r * 0.04f}, r);
        eye(c, o + V2{r * 0.28f, r * 0.04f}, r);
        c.fill(circle(o + V2{-r * 0.55f, r * 0.34f}, 5.5f), kCheek, 3.f);
        c.fill(circle(o + V2{r * 0.55f, r * 0.34f}, 5.5f), kCheek, 3.f);
        c.fill(arc(o + V2{0, r * 0.22f}, r * 0.3f, 210, 330, 2.8f), ink::kInk);
        break;
    }
    }
    return c;
}

Canvas torso(const Look& look) {
    const float r = 16.f;
    Canvas c(48, 120);
    // The ends are inset by radius and outline, so the outlined body spans y 2 to 118 and x 2 to
    // 46 on the 48 by 120 canvas.
    V2 top{24, 2 + kOut + r}, bottom{24, 118 - kOut - r};
    Shape shape = capsule(top, bottom, r);
    outlined(c, shape, look.accent, kOut);
    rimShade(c, shape, {6, 5}, look.accentDark);
    switch (look.face) {
    case Face::Player: {
        // The quiver strap across the chest.
        Shape strap = capsule({48, 8}, {0, 92}, 3.5f);
        c.fill(intersect(shape, inflate(strap, 2.5f)), ink::kInk);
        c.fill(intersect(shape, strap), hex(0x9a6233));
        c.fill(intersect(shape, rectLTRB(18, 42, 30, 52, 2.f)), ink::kInk);
        c.fill(rectLTRB(20.5f, 44.5f, 27.5f, 49.5f, 1.f), hex(0xffd54a));
        break;
    }
    case Face::Enemy: {
        Shape belt = rectLTRB(0, 76, 48, 85);
        c.fill(intersect(shape, inflate(belt, 2.f)), ink::kInk);
        c.fill(intersect(shape, belt), hex(0x3b2b2b));
        c.fill(rectLTRB(18, 74, 30, 87, 2.f), ink::kInk);
        c.fill(rectLTRB(20.5f, 76.5f, 27.5f, 84.5f, 1.f), hex(0xffc83d));
        break;
    }
    case Face::Ally: {
        // The friend's mark: a white heart on the belly, below the hanging arms, seen without telling
        // green from red.
        c.fill(intersect(shape, arc({24, 14}, 14, 200, 340, 3.f)), look.accentLight);
        // Unlike the belt and strap, the heart is not clipped to the body. It runs from about x
        // 5.5 to 42.5 while the body fills 8 to 40; its 3-pixel ink ring still ends within the
        // body's own outline.
        Shape mark = friendHeart({24, 86}, 36);
        c.fill(inflate(mark, 3.f), ink::kInk);
        c.fill(mark, ink::kWhite);
        c.fill(intersect(mark, circle({16, 79}, 3.5f)), withAlpha(look.accentLight, 0.6f));
        break;
    }
    }
    gloss(c, shape, {16, 40}, {3.5f, 20}, 0, 0.45f);
    return c;
}

// A limb segment hanging from `top`, its joint.
void limb(Canvas& c, V2 top, V2 bottom, float r, Col fill, Col shade) {
    Shape shape = capsule(top, bottom, r);
    outlined(c, shape, fill, kOut);
    rimShade(c, shape, {4, 4}, shade);
    gloss(c, shape, lerp(top, bottom, 0.4f) + V2{-r * 0.4f, 0}, {2.2f, length(bottom - top) * 0.3f}, 0, 0.4f);
}

Canvas plainLimb(const Look& look) {
    // Radius 10 plus the outline needs 16 pixels around each end, which leaves a 2-pixel margin
    // here. Moving the joint also means changing the pivot in drawCharacters.
    Canvas c(36, 90);
    limb(c, {18, 18}, {18, 72}, 10, look.accentDark, mix(look.accentDark, ink::kInk, 0.35f));
    return c;
}

Canvas playerLeg() {
    Canvas c(50, 130);
    V2 top{19, 19}, bottom{19, 104};
    limb(c, top, bottom, 11, hex(0x2f4a8a), hex(0x22356a));
    // Toe towards +x, the way the figure faces.
    Shape shoe = unite(roundRect({24, 112}, {14, 9}, 8), ellipse({30, 114}, {13, 7.5f}));
    outlined(c, shoe, hex(0x3a2f2c), kOut);
    c.fill(intersect(shoe, rectLTRB(0, 118, 50, 130)), hex(0x5a4a44));
    gloss(c, shoe, {24, 108}, {8, 2}, 0, 0.35f);
    return c;
}

Canvas playerUpperArm(const Look& look) {
    Canvas c(38, 78);
    limb(c, {19, 19}, {19, 58}, 11, look.accent, look.accentDark);
    return c;
}

Canvas playerHand(const Look& look) {
    Canvas c(42, 92);
    V2 top{21, 18}, bottom{21, 68};
    Shape arm = capsule(top, bottom, 10);
    outlined(c, arm, ink::kCream, kOut);
    Shape sleeve = rectLTRB(0, 0, 42, 40);
    c.fill(intersect(arm, sleeve), look.accent);
    c.fill(intersect(arm, rectLTRB(0, 40, 42, 43)), ink::kInk);
    // Translucent ink, so one pass darkens both the sleeve and the bare skin below it. The fist
    // follows and covers the wrist end.
    rimShade(c, arm, {4, 4}, withAlpha(ink::kInk, 0.12f));
    Shape fist = circle(bottom + V2{0, 2}, 13);
    outlined(c, fist, ink::kCream, kOut);
    rimShade(c, fist, {4, 4}, ink::kCreamShade);
    c.fill(arc(bottom + V2{-2, 2}, 6, 60, 140, 1.6f), withAlpha(ink::kInk, 0.6f));
    return c;
}

Canvas bow() {
    // Limbs bulge towards the target (+x); the string is on the archer's side.
    Canvas c(74, 204);
    V2 tipTop{18, 10}, grip{56, 102}, tipBottom{18, 194};
    // A quadratic curve's midpoint is a quarter of each tip plus half the control point. Here ctrl
    // is {94, 102}, and 4.5 + 47 + 4.5 gives the grip's x of 56.
    V2 ctrl = grip * 2.f - (tipTop + tipBottom) * 0.5f; // the curve passes through the grip
    std::vector<Shape> segs;
    std::vector<V2> curve;
    const int n = 32;
    for (int i = 0; i <= n; ++i) {
        float t = float(i) / float(n), u = 1 - t;
        curve.push_back(tipTop * (u * u) + ctrl * (2 * u * t) + tipBottom * (t * t));
    }
    // Each short capsule takes its radius from its middle: about 3.3 at the tips, rising to 7.4
    // beside the grip. Uniting them before outlining keeps ink lines from appearing between
    // segments.
    for (int i = 1; i <= n; ++i) {
        float t = (float(i) - 0.5f) / float(n);
        float thick = 3.2f + 4.3f * (1.f - std::abs(2 * t - 1));
        segs.push_back(capsule(curve[size_t(i - 1)], curve[size_t(i)], thick));
    }
    Shape limbs = unite(segs);
    // The string is painted before the limbs and tip knobs, which then hide its ends.
    Shape string = capsule(tipTop, tipBottom, 1.4f);
    outlined(c, string, hex(0xf3eee2), 1.6f);
    outlined(c, limbs, hex(0xc98b4f), 5.f);
    rimShade(c, limbs, {3, 0}, hex(0x93602f));
    c.fill(intersect(limbs, translate(inflate(limbs, -3.5f), {-2, 0})), withAlpha(hex(0xf0c28a), 0.7f));
    Shape wrap = roundRect(grip + V2{-1, 0}, {9, 15}, 5);
    outlined(c, wrap, hex(0x6b3f22), 3.f);
    for (float y : {-8.f, -2.f, 4.f, 10.f})
        c.fill(capsule(grip + V2{-8, y - 2}, grip + V2{6, y + 1}, 1.f), withAlpha(ink::kInk, 0.55f));
    for (V2 t : {tipTop, tipBottom})
        outlined(c, circle(t, 4.5f), hex(0xe8e2d4), 3.f);
    return c;
}

} // namespace

// Appends without clearing, so sprites already in the list stay. Head pivots are the centre of the
// skull, torso pivots the middle of the canvas, limb pivots the upper joint and the bow's its
// grip.
void drawCharacters(Sprites& out) {
    auto add = [&](std::string path, Canvas c, V2 pivot) {
        out.push_back({std::move(path), kPpu, std::move(c), pivot});
    };
    add("MainChar/head_main", head(kPlayer, {72, 50}, 120, 100), {72, 50});
    add("MainChar/Body_main", torso(kPlayer), {24, 60});
    add("MainChar/leg_main", playerLeg(), {19, 19});
    add("MainChar/Leg&HAnd_main", playerHand(kPlayer), {21, 18});
    add("MainChar/arm_upper", playerUpperArm(kPlayer), {19, 19});
    add("MainChar/bow", bow(), {56, 102});

    add("Enemy/head", head(kEnemy, {72, 50}, 120, 100), {72, 50});
    add("Enemy/body", torso(kEnemy), {24, 60});
    add("Enemy/limb", plainLimb(kEnemy), {18, 18});

    add("Ally/head", head(kAlly, {50, 72}, 100, 120), {50, 72});
    add("Ally/body", torso(kAlly), {24, 60});
    add("Ally/limb", plainLimb(kAlly), {18, 18});
}

} // namespace artgen

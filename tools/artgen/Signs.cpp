// Pictures that tell the player something without words: the enemy counter's icon, the reasons a
// level was lost, and the advert banner of the ads stand-in.
#include "Art.h"

namespace artgen {

namespace {

const Col kLeaf = hex(0x45b865), kLeafLight = hex(0x97e3a9);
const Col kWarn = hex(0xe63946);

// An enemy's head as an icon: the bandana's knot tails fly out behind, eyes and angry brows are cut
// out (the icon's outline shows through them).
Canvas enemyIcon() {
    Canvas c(64, 64);
    V2 o{36, 35};
    const float r = 19;
    V2 knot{o.x - r * 0.9f, o.y - r * 0.4f};
    Shape tails = unite(capsule(knot, knot + V2{-11, -6}, 3.5f), capsule(knot, knot + V2{-9, 7}, 3.2f));
    Shape face = unite(circle(o, r), tails);
    Shape cuts = unite({circle(o + V2{-7, 3}, 2.6f), circle(o + V2{7, 3}, 2.6f),
                        capsule(o + V2{-12, -5}, o + V2{-3, -2}, 1.8f), capsule(o + V2{12, -5}, o + V2{3, -2}, 1.8f),
                        arc(o + V2{0, 15}, 5, 40, 140, 1.6f)});
    outlined(c, subtract(face, cuts), ink::kWhite, 4.f);
    return c;
}

// A friend's face with hurt eyes and the arrow that hit it.
Canvas friendHit() {
    Canvas c(128, 128);
    V2 o{58, 72};
    const float r = 36;
    V2 top{o.x + 2, o.y - r + 2}, tip = top + V2{3, -14};
    Shape sprout = unite({capsule(top, tip, 3.f), roundRect(tip + V2{11, -3}, {12, 6}, 6, 30),
                          roundRect(tip + V2{-11, -4}, {11, 5.5f}, 5.5f, -35)});
    outlined(c, sprout, kLeaf, 3.5f);
    c.fill(capsule(tip + V2{3, -3}, tip + V2{17, -8}, 1.4f), withAlpha(kLeafLight, 0.9f));
    Shape head = circle(o, r);
    outlined(c, head, ink::kCream, 5.f);
    rimShade(c, head, {6, 6}, ink::kCreamShade);
    for (float dx : {-13.f, 13.f}) {
        V2 e = o + V2{dx, -2};
        c.fill(capsule(e + V2{-5, -5}, e + V2{5, 5}, 2.2f), ink::kInk);
        c.fill(capsule(e + V2{-5, 5}, e + V2{5, -5}, 2.2f), ink::kInk);
    }
    c.fill(arc(o + V2{0, 31}, 9, 40, 140, 2.5f), ink::kInk);
    // The arrow comes in from the top right; its head is buried in the face.
    V2 in = o + V2{20, -14}, out{122, 12};
    outlined(c, capsule(in, out, 3.f), hex(0xd9a066), 2.5f);
    V2 d = (out - in) * (1.f / length(out - in)), n{-d.y, d.x};
    V2 back = out - d * 4.f;
    Shape feathers = unite(polygon({back, back - d * 16.f, back - d * 22.f + n * 10.f, back - d * 6.f + n * 10.f}),
                           polygon({back, back - d * 16.f, back - d * 22.f - n * 10.f, back - d * 6.f - n * 10.f}));
    outlined(c, feathers, hex(0xff8f3d), 2.5f);
    // A red burst where it struck.
    c.fill(star(in, 8, 13, 6, 10), withAlpha(kWarn, 0.9f));
    return c;
}

// An arrow under a red "none" sign: the quiver is empty.
Canvas outOfAmmo() {
    Canvas c(128, 128);
    V2 o{64, 64};
    const float k = std::sqrt(0.5f);
    V2 d{k, -k}, n{k, k};
    V2 tail = o - d * 40.f, head = o + d * 40.f;
    outlined(c, capsule(tail, head - d * 6.f, 3.5f), hex(0xd9a066), 3.f);
    Shape point = polygon({head + d * 8.f, head - d * 10.f + n * 10.f, head - d * 5.f, head - d * 10.f - n * 10.f});
    outlined(c, point, hex(0xd3dce6), 3.f);
    Shape feathers = unite(polygon({tail, tail + d * 16.f, tail + d * 8.f + n * 11.f, tail - d * 6.f + n * 11.f}),
                           polygon({tail, tail + d * 16.f, tail + d * 8.f - n * 11.f, tail - d * 6.f - n * 11.f}));
    outlined(c, feathers, hex(0x3d8bfd), 3.f);
    // The slash runs across the arrow, top-left to bottom-right.
    Shape sign = unite(ring(o, 52, 7), capsule(o + V2{-36, -36}, o + V2{36, 36}, 7));
    outlined(c, sign, kWarn, 3.f);
    return c;
}

// The advert banner's face: a badge, lines of "copy" as bars and a call-to-action button.
Canvas adBanner() {
    Canvas c(640, 100);
    Shape s = rectLTRB(3, 3, 637, 97, 14);
    outlined(c, s, linear({0, 3}, hex(0x5b3fd1), {0, 97}, hex(0x2f2a7a)), 3.f);
    c.fill(intersect(s, halfPlane({0, 30}, {0, 1})), withAlpha(ink::kWhite, 0.12f));
    Shape badge = circle({52, 50}, 32);
    outlined(c, badge, linear({0, 18}, hex(0xffe066), {0, 82}, hex(0xff9a1f)), 3.f);
    c.fill(inflate(star({52, 52}, 5, 20, 8, 90), 1.f), ink::kWhite);
    c.fill(rectLTRB(104, 26, 380, 42, 8), withAlpha(ink::kWhite, 0.9f));
    c.fill(rectLTRB(104, 56, 320, 68, 6), withAlpha(ink::kWhite, 0.55f));
    c.fill(rectLTRB(330, 56, 430, 68, 6), withAlpha(ink::kWhite, 0.55f));
    Shape cta = rectLTRB(470, 24, 620, 76, 26);
    outlined(c, cta, linear({0, 24}, hex(0x7ee081), {0, 76}, hex(0x2fa84f)), 3.f);
    c.fill(inflate(polygon({{536, 36}, {560, 50}, {536, 64}}), 2.f), ink::kWhite);
    return c;
}

} // namespace

void drawSigns(Sprites& out) {
    auto add = [&](const char* name, Canvas c) {
        V2 centre{float(c.width()) / 2, float(c.height()) / 2};
        out.push_back({std::string("UI/") + name, 1, std::move(c), centre});
    };
    add("icon_enemy", enemyIcon());
    add("lost_friend", friendHit());
    add("lost_ammo", outOfAmmo());
    add("ad_banner", adBanner());
}

} // namespace artgen

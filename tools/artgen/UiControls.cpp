// Pictures of keyboard and gamepad use and of the settings panel: the focus frame, the settings
// icons and the slider knob.
#include "Art.h"

namespace artgen {

namespace {

// The shape is expected in the 64 by 64 pixel space of this canvas, so the icon functions below
// use absolute coordinates and keep a margin for the outline.
Canvas iconOf(const Shape& s) {
    Canvas c(64, 64);
    outlined(c, s, ink::kWhite, 4.f);
    return c;
}

// A bright rounded ring with a dark rim, empty inside: stretched as nine slices around a widget.
Canvas focusFrame() {
    Canvas c(96, 96);
    Shape outer = rectLTRB(3, 3, 93, 93, 24);
    Shape band = subtract(outer, rectLTRB(13, 13, 83, 83, 15));
    // Drawn before the band, which then covers the half lying inside the outer edge. Only the
    // outer 2.5 px stay dark, from 3 down to 0.5, so the rim still fits on the canvas.
    c.fill(hollow(outer, 2.5f), withAlpha(ink::kInk, 0.9f));
    c.fill(band, linear({0, 3}, hex(0xfff3a0), {0, 93}, hex(0xffb81f)));
    c.fill(hollow(rectLTRB(13, 13, 83, 83, 15), 1.5f), withAlpha(ink::kInk, 0.7f));
    return c;
}

Shape gearIcon() {
    V2 o{32, 32};
    std::vector<Shape> teeth;
    // Teeth are centred at radius 20 and the disc ends at 18, so they overlap and merge into one
    // outline. The hole is cut last, from the finished union.
    for (int i = 0; i < 8; ++i)
        teeth.push_back(roundRect(polar(o, 20, float(i) * 45), {6, 5}, 1.5f, -float(i) * 45));
    return subtract(unite(circle(o, 18), unite(teeth)), circle(o, 7));
}

Shape speakerIcon() {
    Shape body = unite(rectLTRB(9, 24, 21, 40, 2), polygon({{19, 24}, {33, 12}, {33, 52}, {19, 40}}));
    return unite({body, arc({33, 32}, 10, -45, 45, 2.8f), arc({33, 32}, 19, -45, 45, 2.8f)});
}

Shape noteIcon() {
    return unite({ellipse({20, 47}, {9, 7}), ellipse({44, 42}, {9, 7}), capsule({27, 46}, {27, 15}, 2.8f),
                  capsule({51, 41}, {51, 10}, 2.8f), polygon({{25, 12}, {53, 7}, {53, 17}, {25, 22}})});
}

// Four corner arrows pointing out.
Shape fullscreenIcon() {
    // `dx` and `dy` are unit steps from the tip towards the middle. Tip {10, 10} gives arms to
    // {24, 10} and {10, 24} and a shaft from {13, 13} to {21, 21}.
    auto corner = [](V2 tip, V2 dx, V2 dy) {
        return unite({capsule(tip, tip + dx * 14, 3), capsule(tip, tip + dy * 14, 3),
                      capsule(tip + (dx + dy) * 3, tip + (dx + dy) * 11, 3)});
    };
    return unite({corner({10, 10}, {1, 0}, {0, 1}), corner({54, 10}, {-1, 0}, {0, 1}),
                  corner({10, 54}, {1, 0}, {0, -1}), corner({54, 54}, {-1, 0}, {0, -1})});
}

// A bin: wiping the progress.
Shape resetIcon() {
    Shape lid = unite(rectLTRB(11, 14, 53, 20, 2), rectLTRB(25, 8, 39, 15, 2));
    Shape bin = polygon({{15, 23}, {49, 23}, {45, 56}, {19, 56}});
    Shape slots = unite({rectLTRB(23.5f, 29, 26.5f, 50, 1.5f), rectLTRB(30.5f, 29, 33.5f, 50, 1.5f),
                         rectLTRB(37.5f, 29, 40.5f, 50, 1.5f)});
    // The slots are cut from the bin alone, before the lid joins it.
    return unite(lid, subtract(bin, slots));
}

Canvas sliderKnob() {
    Canvas c(48, 48);
    Shape s = circle({24, 24}, 19);
    outlined(c, s, linear({0, 5}, hex(0xffffff), {0, 43}, hex(0xdfe4ee)), 4.f);
    gloss(c, s, {19, 14}, {7, 2.5f}, 20, 0.9f);
    return c;
}

} // namespace

void drawUiControls(Sprites& out) {
    auto add = [&](const char* name, Canvas c) {
        // The pivot is in pixels from the top-left; generate() in main.cpp turns it into a
        // fraction, so {48, 48} on the 96 px frame becomes 0.5, 0.5.
        V2 centre{float(c.width()) / 2, float(c.height()) / 2};
        out.push_back({std::string("UI/") + name, 1, std::move(c), centre});
    };
    add("focus_frame", focusFrame());
    add("icon_settings", iconOf(gearIcon()));
    add("icon_sound", iconOf(speakerIcon()));
    add("icon_music", iconOf(noteIcon()));
    add("icon_fullscreen", iconOf(fullscreenIcon()));
    add("icon_reset", iconOf(resetIcon()));
    add("slider_knob", sliderKnob());
}

} // namespace artgen

#pragma once
// The game's sprites: each drawing function appends finished sprites to a list.
#include "Raster.h"

#include <string>

namespace artgen {

struct Sprite {
    std::string path; // below assets/sprites, without extension
    int pixelsPerUnit;
    Canvas canvas;
    V2 pivot; // in pixels from the top-left corner
};
using Sprites = std::vector<Sprite>;

void drawCharacters(Sprites& out);
void drawProjectiles(Sprites& out);
void drawLevelPieces(Sprites& out);
void drawScenery(Sprites& out); // background and effects
void drawUi(Sprites& out);
void drawUiControls(Sprites& out); // focus frame, settings icons, slider knob
void drawSigns(Sprites& out); // icons and pictures that stand for a word
void drawParBadges(Sprites& out); // the won panel's par: a target with N arrows

// Shared palette and helpers.
namespace ink {
inline const Col kInk = hex(0x1d1d28);
inline const Col kWhite = hex(0xffffff);
inline const Col kCream = hex(0xfff4e4);
inline const Col kCreamShade = hex(0xf1d9bd);
} // namespace ink

// Dark outline of width `outline` around the shape, then the shape itself.
void outlined(Canvas& c, const Shape& s, const Paint& fill, float outline);
inline void outlined(Canvas& c, const Shape& s, Col fill, float outline) {
    outlined(c, s, solid(fill), outline);
}
// Darkens the rim opposite to the light (top-left): the part of s not covered by s moved by -shift.
void rimShade(Canvas& c, const Shape& s, V2 shift, Col col);
// A soft highlight pill, clipped to the shape.
void gloss(Canvas& c, const Shape& clip, V2 centre, V2 half, float degrees, float alpha);

} // namespace artgen

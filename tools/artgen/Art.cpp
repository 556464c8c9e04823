/*
 * Stacks plain fills on a canvas in painting order, so a later fill covers what lies under it.
 */
#include "Art.h"

namespace artgen {

void outlined(Canvas& c, const Shape& s, const Paint& fill, float outline) {
    // With an opaque fill, the grown copy must go first; just its rim stays visible.
    c.fill(inflate(s, outline), ink::kInk);
    c.fill(s, fill);
}

void rimShade(Canvas& c, const Shape& s, V2 shift, Col col) {
    c.fill(subtract(s, translate(s, -shift)), col);
}

void gloss(Canvas& c, const Shape& clip, V2 centre, V2 half, float degrees, float alpha) {
    c.fill(intersect(clip, roundRect(centre, half, std::min(half.x, half.y), degrees)),
           withAlpha(ink::kWhite, alpha));
}

} // namespace artgen

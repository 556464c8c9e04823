/*
 * Multiplies the base colour by the state tint, channel by channel.
 */
#include "Graphic.h"

namespace eng {

Color Graphic::drawColor() const {
    return {color.r * tint_.r, color.g * tint_.g, color.b * tint_.b, color.a * tint_.a};
}

} // namespace eng

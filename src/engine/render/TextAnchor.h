#pragma once
// Nine-way text alignment shared by widget text and world-space text, and its data form.
#include "../Data.h"

namespace eng {

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

// Alignment as -1/0/1 steps: x left..right, y top..bottom.
int horizontalAlign(TextAnchor a);
int verticalAlign(TextAnchor a);

// "UpperLeft" ... "MiddleCenter" ... "LowerRight" (or 0..8).
template <>
struct FieldIO<TextAnchor> {
    static void read(const nlohmann::json& j, TextAnchor& out, LoadContext& ctx);
};

} // namespace eng

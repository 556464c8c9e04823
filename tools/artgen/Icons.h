#pragma once
// The application icon, one square picture per size of the desktop's hicolor theme.
#include "Art.h"

#include <vector>

namespace artgen {

inline constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256, 512};

struct Icon {
    int size;
    Canvas canvas;
};
std::vector<Icon> drawIcons();

} // namespace artgen

#include "RectMask2D.h"

#include "../Data.h"

namespace eng {

QUIVER_COMPONENT(RectMask2D)

} // namespace eng

#pragma once
// Clips the drawing and the pointer of its object's children to its rect (a scroll view's viewport).
#include "../Component.h"

namespace eng {

class RectMask2D : public Component {
  public:
    template <class D>
    static void describe(D&) {}
};

} // namespace eng

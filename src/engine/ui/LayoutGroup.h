#pragma once
// Lines up the active children of a widget one after another (rows made at run time, list contents).
#include "../Data.h"
#include "Text.h"

namespace eng {

class LayoutGroup : public Component {
  public:
    float spacing = 0;     // gap between neighbours, canvas pixels
    float paddingLeft = 0; // free space inside the edges
    float paddingRight = 0;
    float paddingTop = 0;
    float paddingBottom = 0;
    TextAnchor childAlignment = TextAnchor::UpperLeft; // where the children sit across the line
    bool fitContent = false; // resize this rect along the line to hold the children (scroll contents)

    // Places the children now (otherwise done at every late step).
    void arrange();
    void lateUpdate() override { arrange(); }

  protected:
    explicit LayoutGroup(bool vertical) : vertical_(vertical) {}

    template <class D>
    static void describeGroup(D& d) {
        d.field("spacing", &LayoutGroup::spacing)
            .field("paddingLeft", &LayoutGroup::paddingLeft)
            .field("paddingRight", &LayoutGroup::paddingRight)
            .field("paddingTop", &LayoutGroup::paddingTop)
            .field("paddingBottom", &LayoutGroup::paddingBottom)
            .field("childAlignment", &LayoutGroup::childAlignment)
            .field("fitContent", &LayoutGroup::fitContent);
    }

  private:
    bool vertical_;
};

// Children from the top down.
class VerticalLayoutGroup : public LayoutGroup {
  public:
    VerticalLayoutGroup() : LayoutGroup(true) {}
    template <class D>
    static void describe(D& d) {
        describeGroup(d);
    }
};

// Children from the left to the right.
class HorizontalLayoutGroup : public LayoutGroup {
  public:
    HorizontalLayoutGroup() : LayoutGroup(false) {}
    template <class D>
    static void describe(D& d) {
        describeGroup(d);
    }
};

} // namespace eng

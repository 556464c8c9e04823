#include "LayoutGroup.h"

#include "RectTransform.h"

namespace eng {

QUIVER_COMPONENT(VerticalLayoutGroup)
QUIVER_COMPONENT(HorizontalLayoutGroup)

void LayoutGroup::arrange() {
    auto* self = gameObject().getComponent<RectTransform>();
    auto placed = ui::placementOf(gameObject());
    Vec2 size = placed ? placed->size() : (self ? self->sizeDelta : Vec2{});
    int h = horizontalAlign(childAlignment), v = verticalAlign(childAlignment);
    // Along the line children are packed from its start; across it they follow the alignment.
    float cursor = vertical_ ? paddingTop : paddingLeft;
    int placedCount = 0;
    for (size_t i = 0; i < gameObject().childCount(); ++i) {
        GameObject* ch = gameObject().child(i);
        auto* rt = ch->getComponent<RectTransform>();
        if (!ch->activeSelf() || !rt) continue;
        if (placedCount++ > 0) cursor += spacing;
        Vec2 scale = ch->transform().localScale();
        Vec2 childSize{rt->sizeDelta.x * std::abs(scale.x), rt->sizeDelta.y * std::abs(scale.y)};
        // Anchor every child at the parent's top-left corner; its position then reads in plain offsets.
        rt->anchorMin = rt->anchorMax = {0, 1};
        Vec2 topLeft;
        if (vertical_) {
            float freeX = size.x - paddingLeft - paddingRight - childSize.x;
            topLeft = {paddingLeft + freeX * (h + 1) * 0.5f, -cursor};
            cursor += childSize.y;
        } else {
            float freeY = size.y - paddingTop - paddingBottom - childSize.y;
            topLeft = {cursor, -(paddingTop + freeY * (v + 1) * 0.5f)};
            cursor += childSize.x;
        }
        Vec2 pivotOffset{rt->pivot.x * childSize.x, -(1 - rt->pivot.y) * childSize.y};
        Vec2 pos = topLeft + pivotOffset;
        if (ch->transform().localPosition() != pos) ch->transform().setLocalPosition(pos);
    }
    if (fitContent && self) {
        float total = cursor + (vertical_ ? paddingBottom : paddingRight);
        // The span of the anchors already gives part of the size; the size delta adds the rest.
        Vec2 parentSize = size - self->sizeDelta;
        if (vertical_)
            self->sizeDelta.y = total - parentSize.y;
        else
            self->sizeDelta.x = total - parentSize.x;
    }
}

} // namespace eng

#pragma once
// A scroll view: dragging inside the viewport moves the content, with elastic or clamped edges and inertia.
#include "../Data.h"
#include "RectTransform.h"
#include "UiEvents.h"

#include <functional>
#include <vector>

namespace eng {

enum class MovementType { Unrestricted, Elastic, Clamped };

class ScrollRect : public Component, public PointerHandler {
  public:
    Ref<RectTransform> content;  // what moves
    Ref<RectTransform> viewport; // the visible window; default: this object's RectTransform
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic; // data: "Elastic", "Clamped" or "Unrestricted"
    float elasticity = 0.1f;                           // seconds the content takes to spring back inside
    bool inertia = true;                               // keeps moving after a drag ends
    float decelerationRate = 0.135f;                   // velocity kept per second of coasting
    std::vector<MethodBinding> onBeginDrag;
    std::vector<MethodBinding> onDrag;
    std::vector<MethodBinding> onEndDrag;

    // Scroll positions: 0 = content at its left / bottom edge, 1 = right / top.
    float horizontalNormalizedPosition() const;
    void setHorizontalNormalizedPosition(float v);
    float verticalNormalizedPosition() const;
    void setVerticalNormalizedPosition(float v);
    Vec2 normalizedPosition() const { return {horizontalNormalizedPosition(), verticalNormalizedPosition()}; }

    bool isDragging() const { return dragging_; }
    // Content speed in canvas pixels per second.
    Vec2 velocity() const { return velocity_; }
    void setVelocity(Vec2 v) { velocity_ = v; }
    void stopMovement() { velocity_ = {}; }

    // Code listeners of the drag events.
    int addBeginDragListener(std::function<void()> fn);
    int addDragListener(std::function<void()> fn);
    int addEndDragListener(std::function<void()> fn);
    void removeAllListeners();

    void lateUpdate() override;
    void onDisable() override;

    bool handlesDrag() const override { return true; }
    void beginDrag(const PointerEventData&) override;
    void drag(const PointerEventData&) override;
    void endDrag(const PointerEventData&) override;

    template <class D>
    static void describe(D& d) {
        d.field("content", &ScrollRect::content)
            .field("viewport", &ScrollRect::viewport)
            .field("horizontal", &ScrollRect::horizontal)
            .field("vertical", &ScrollRect::vertical)
            .field("movementType", &ScrollRect::movementType)
            .field("elasticity", &ScrollRect::elasticity)
            .field("inertia", &ScrollRect::inertia)
            .field("decelerationRate", &ScrollRect::decelerationRate)
            .field("onBeginDrag", &ScrollRect::onBeginDrag)
            .field("onDrag", &ScrollRect::onDrag)
            .field("onEndDrag", &ScrollRect::onEndDrag);
    }

  private:
    struct Bounds {
        Vec2 min, max;
        Vec2 size() const { return max - min; }
    };
    // View and content rects in canvas pixels; false when either is missing.
    bool bounds(Bounds& view, Bounds& contentBounds) const;
    // How far the content must move (canvas pixels) to sit inside the view after moving it by delta.
    Vec2 offsetFor(Vec2 delta) const;
    float normalized(int axis) const;
    void setNormalized(int axis, float v);
    // Content position in canvas pixels <-> its Transform local position.
    Vec2 contentPosition() const;
    void setContentPosition(Vec2 canvasPos);
    Vec2 pointerCanvas(Vec2 screen) const;
    void fire(const std::vector<MethodBinding>& b, const char* what,
              const std::vector<std::pair<int, std::function<void()>>>& listeners);

    struct LastSet {
        Bounds view, content;
        float value = 0;
        bool valid = false;
    };
    LastSet lastSet_[2];
    bool dragging_ = false;
    Vec2 velocity_{};
    Vec2 pointerStart_{};
    Vec2 contentStart_{};
    Vec2 prevPosition_{};
    bool hasPrev_ = false;
    std::vector<std::pair<int, std::function<void()>>> beginListeners_, dragListeners_, endListeners_;
    int nextListener_ = 1;
};

// "Elastic" / "Clamped" / "Unrestricted" (or 0..2 in that enum order).
template <>
struct FieldIO<MovementType> {
    static void read(const nlohmann::json& j, MovementType& out, LoadContext& ctx);
};

} // namespace eng

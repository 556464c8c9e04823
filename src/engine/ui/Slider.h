#pragma once
// A horizontal slider: a value from 0 to 1 set by pressing or dragging along its rect, or in steps by
// left and right while it has the focus. It fills an image and moves a handle to show the value.
#include "../Data.h"
#include "Button.h"
#include "Selectable.h"

#include <vector>

namespace eng {

class Slider : public Selectable {
  public:
    float value = 1;
    float step = 0.1f;            // left / right with the focus
    Ref<Image> fill;              // a Filled image whose fill amount is the value
    Ref<GameObject> handle;       // moved along the rect's width
    std::vector<MethodBinding> onValueChanged; // called after every change of the value

    void setValue(float v);

    void start() override { show(); }
    bool handlesDrag() const override { return true; }
    void pointerDown(const PointerEventData& e) override;
    void beginDrag(const PointerEventData& e) override { setFromScreen(e.position); }
    void drag(const PointerEventData& e) override { setFromScreen(e.position); }
    bool navigate(int dx, int dy) override;

    template <class D>
    static void describe(D& d) {
        Selectable::describe(d);
        d.field("value", &Slider::value)
            .field("step", &Slider::step)
            .field("fill", &Slider::fill)
            .field("handle", &Slider::handle)
            .field("onValueChanged", &Slider::onValueChanged);
    }

  private:
    void setFromScreen(Vec2 p);
    void show();
};

} // namespace eng

#pragma once
// Screen-space root of widgets: scales with the window from the design size and routes the pointer.
#include "../Component.h"
#include "../Math.h"

#include <SDL.h>

#include <memory>

namespace eng {

class Canvas : public Component {
  public:
    static constexpr float kDesignWidth = 1280;
    static constexpr float kDesignHeight = 720;

    int sortingOrder = 0; // canvases draw (and take the pointer) in this order, lowest first

    // Screen pixels per canvas pixel: min(screenW / 1280, screenH / 720).
    static float scaleFactor();
    // Size of the canvas rect in canvas pixels (the whole screen divided by the scale factor).
    static Vec2 size();
    void setSortingOrder(int order);
    // False for a canvas nested in another: it is drawn as part of the outer one.
    bool isRootCanvas() const;
    // Draws this canvas' widgets (the overlay pass).
    void draw(SDL_Renderer* r);

    // True when the last pointer routing found a widget under the pointer.
    static bool pointerOverWidget();
    // The focused widget (an input field being edited), or nullptr.
    static Component* selected();
    // Focuses a widget; the previous one is told it lost focus.
    static void setSelected(Component* c);

    void onEnable() override;
    void onDisable() override;
    void lateUpdate() override;

    // Drawing order among canvases of equal sorting order (engine internal).
    long long drawSequence() const { return sequence_; }
    // The sorting order the canvas is drawn with now (a changed field takes effect at its late step).
    int drawnSortingOrder() const { return registeredOrder_; }

    template <class D>
    static void describe(D& d) {
        d.field("sortingOrder", &Canvas::sortingOrder);
    }

    // The widget tree under this canvas as drawn and searched (engine internal): active objects in
    // drawing order, each with its drawables, graphics and mask; rebuilt after the hierarchy changed.
    struct Tree;
    const Tree& tree() const;

  private:
    void registerOverlay();
    mutable std::shared_ptr<Tree> tree_;
    mutable unsigned long long treeVersion_ = ~0ull;
    mutable bool isRoot_ = false;
    mutable unsigned long long rootVersion_ = ~0ull;
    int overlay_ = 0;
    int registeredOrder_ = 0;
    long long sequence_ = 0;
};

} // namespace eng

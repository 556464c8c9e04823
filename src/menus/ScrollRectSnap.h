#pragma once
// Turns the scroll view on its object into pages: on letting go of a drag the view glides to the
// nearest of `screens` evenly spaced pages and the page index is posted as DragScrollViewCompleted.
#include "engine/Data.h"
#include "engine/ui/ScrollRect.h"

#include <vector>

class ScrollRectSnap : public eng::Component {
  public:
    std::vector<float> points; // page positions, 0..1
    int screens = 1;           // number of pages; fewer than two means there is nothing to snap to
    float stepSize = 0;
    eng::Ref<eng::ScrollRect> scroll;
    bool LerpH = false;
    float targetH = 0;
    bool snapInH = true;
    bool LerpV = false;
    float targetV = 0;
    bool snapInV = true;

    void start() override;
    void update() override;

    // Sets the page count (0 is ignored) and rebuilds the page positions.
    void SetScreen(int id);
    void OnDrag();
    void DragEnd();
    // Index of the entry nearest to f (ties keep the lower index); posts it on the event bus.
    int FindNearest(float f, const std::vector<float>& array);
    // Glides to a page (clamped to the pages there are) and posts its index, as a release there
    // would: a page dot, a wheel step, a key or a flick turns the view this way.
    void GoToPage(int page);
    // The page the view shows or glides to.
    int currentPage() const;

    static void describe(eng::Describe<ScrollRectSnap>& d) {
        d.field("screens", &ScrollRectSnap::screens)
            .field("snapInH", &ScrollRectSnap::snapInH)
            .field("snapInV", &ScrollRectSnap::snapInV);
        d.method("SetScreen", &ScrollRectSnap::SetScreen)
            .method("OnDrag", &ScrollRectSnap::OnDrag)
            .method("DragEnd", &ScrollRectSnap::DragEnd);
    }

  private:
    void build();
    bool glide(int axis, float target, float t);
};

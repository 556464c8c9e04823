#pragma once
// Swipe cutting: each frame's pointer segment cuts the first collider it crosses, when it is a link.
#include "engine/Data.h"
#include "engine/render/LineRenderer.h"

class CutMouse : public eng::Component {
  public:
    bool cutting = false;
    eng::Vec2 previous, current;

    void start() override;
    void update() override;

  private:
    eng::Ref<eng::LineRenderer> line_;
};

#pragma once
// What both portals do with an arrow, and how each finds its partner without knowing the other's class.
#include "engine/Component.h"
#include "engine/Data.h"

namespace portals {

// The entry and the exit portal.
class Portal : public eng::Component {
  public:
    enum class Side { In, Out };
    explicit Portal(Side s) : side_(s) {}
    Side side() const { return side_; }
    // The shot this portal fires for an arrow its partner swallowed.
    virtual void partnerShot() = 0;

  private:
    Side side_;
};

// The partner is looked up in the scene by type: the first active portal of the other side (one pair
// per level), or nullptr.
Portal* partnerOf(const Portal& portal);

// A new arrow from `arrow` at the exit point, turned like the portal.
void shoot(eng::Component& portal, const eng::TemplateRef& arrow, const eng::Ref<eng::GameObject>& exit);
// True when the entering collider is an arrow; the arrow is then removed.
bool swallow(eng::Collider2D& other);

} // namespace portals

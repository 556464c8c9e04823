#pragma once
// What both portals do with an arrow.
#include "engine/Data.h"

namespace portals {
// A new arrow from `arrow` at the exit point, turned like the portal.
void shoot(eng::Component& portal, const eng::TemplateRef& arrow, const eng::Ref<eng::GameObject>& exit);
// True when the entering collider is an arrow; the arrow is then removed.
bool swallow(eng::Collider2D& other);
} // namespace portals

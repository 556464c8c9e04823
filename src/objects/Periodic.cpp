#include "Periodic.h"

#include "LevelRules.h"
#include "engine/Time.h"

namespace periodic {

float clock() { return static_cast<float>(eng::Time::timeSinceLevelLoad()); }

void place(eng::GameObject& o, eng::Vec2 local) {
    o.transform().setLocalPosition(local);
    rules::wakeTouching(o);
}

} // namespace periodic

/*
 * Computes wave positions straight from the level clock instead of adding up frame steps, so
 * rounding errors do not pile up, and wakes touching bodies after a move.
 */
#include "Periodic.h"

#include "LevelRules.h"
#include "engine/Time.h"

namespace periodic {

float clock() { return static_cast<float>(eng::Time::timeSinceLevelLoad()); }

void place(eng::GameObject& o, eng::Vec2 local) {
    o.transform().setLocalPosition(local);
    rules::wakeTouching(o);
}

Vec3 wave(const Vec3& base, const Vec3& amplitude, const Vec3& frequency, Wave fx, Wave fy, Wave fz) {
    float t = clock();
    return {base.x + amplitude.x * fx(t * frequency.x), base.y + amplitude.y * fy(t * frequency.y),
            base.z + amplitude.z * fz(t * frequency.z)};
}

} // namespace periodic

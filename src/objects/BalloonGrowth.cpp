/*
 * Advances one balloon by a frame. The caller keeps `t` between calls; it rises by deltaTime *
 * rate, so the share of the gap closed grows each time.
 */
#include "BalloonGrowth.h"

#include "LevelRules.h"
#include "engine/Time.h"

namespace balloons {

void grow(eng::Component& balloon, eng::LineRenderer* string, const eng::GameObject* holder, float& t, float rate) {
    eng::Transform& tr = balloon.transform();
    if (string) {
        string->setPosition(0, tr.localPosition());
        if (holder) string->setPosition(1, holder->transform().position());
    }
    t += eng::Time::deltaTime() * rate;
    tr.setLocalScale(rules::lerpClamped(tr.localScale(), {1, 1}, t));
}

} // namespace balloons

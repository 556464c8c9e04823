/*
 * Slides both panels towards the stops picked by doorState, with a share that grows by 0.1 per
 * second. The state falls back to None once the left panel has arrived.
 */
#include "Pyxa_Door.h"

#include "LevelRules.h"
#include "engine/Time.h"

QUIVER_COMPONENT(Pyxa_Door)

using namespace eng;

namespace {
// One frame's slide of a panel a share of the way towards its stop.
void slide(GameObject* panel, GameObject* stop, float k) {
    if (!panel || !stop) return;
    // The start point is the panel's current position, not its first one, so the share applies to
    // the distance left: at k = 0.1 a panel 2 units away moves 0.2 in this frame.
    panel->transform().setLocalPosition(
        rules::lerpClamped(panel->transform().localPosition(), stop->transform().localPosition(), k));
    rules::wakeTouching(*panel);
}
// A missing stop gives null, which slide() skips.
GameObject* at(const std::vector<Ref<GameObject>>& stops, size_t i) {
    return i < stops.size() ? stops[i].get() : nullptr;
}
} // namespace

void Pyxa_Door::update() {
    float progress;
    size_t index;
    if (doorState == DoorState::Close) {
        t1 += Time::deltaTime() / 10.0f;
        progress = t1;
        index = 0;
    } else if (doorState == DoorState::Open) {
        t2 += Time::deltaTime() / 10.0f;
        progress = t2;
        index = 1;
    } else {
        // Resting clears both progress values, so the next slide starts slowly again.
        t1 = t2 = 0;
        return;
    }
    float k = clamp01(progress);
    slide(DoorLeft.get(), at(leftpos, index), k);
    slide(DoorRight.get(), at(rightpos, index), k);
    GameObject* stop = at(leftpos, index);
    // Only the left panel is measured, and the right one stops with it.
    if (DoorLeft && stop &&
        Vec2::distance(DoorLeft->transform().position(), stop->transform().position()) < 0.02f)
        doorState = DoorState::None;
}

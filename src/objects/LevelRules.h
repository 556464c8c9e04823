#pragma once
// Rules the level objects share: the ally loss, the enemy look-ups of the hazards, waking resting bodies.
#include "engine/GameObject.h"

class Pyxa_EnemyScript;

namespace rules {
// Every ammunition count to 0 and the level lost (nothing without a game manager).
void allyLoss();
// The enemy on the direct parent of a struck part, or nullptr.
Pyxa_EnemyScript* enemyOnParent(const eng::GameObject& part);
// The enemy on the part itself or its nearest ancestor that has one.
Pyxa_EnemyScript* enemyAbove(const eng::GameObject& part);
// Wakes every dynamic body touching, or about to touch, the colliders of an object and its children:
// Box2D leaves a resting body asleep when a transform is set from outside.
void wakeTouching(eng::GameObject& o);
// a + (b - a) * k per axis, k clamped to [0, 1].
inline eng::Vec2 lerpClamped(eng::Vec2 a, eng::Vec2 b, float k) {
    k = eng::clamp01(k);
    return {a.x + (b.x - a.x) * k, a.y + (b.y - a.y) * k};
}
} // namespace rules

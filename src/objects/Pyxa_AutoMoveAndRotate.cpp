/*
 * Turns the object by Speed.z times the frame time and wakes touching bodies; when there is no
 * turn, resting bodies are left asleep.
 */
#include "Pyxa_AutoMoveAndRotate.h"

#include "LevelRules.h"
#include "engine/Time.h"

QUIVER_COMPONENT(Pyxa_AutoMoveAndRotate)

void Pyxa_AutoMoveAndRotate::update() {
    float dt = eng::Time::deltaTime();
    if (Speed.z == 0 || dt == 0) return;
    transform().setLocalRotation(transform().localRotation() + Speed.z * dt);
    rules::wakeTouching(gameObject());
}

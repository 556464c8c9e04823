/*
 * Latches when a marked object enters, then moves the linked object from its recorded start to
 * movePos.
 */
#include "Pyxa_buttonScript.h"

#include "LevelRules.h"
#include "core/NameMarkers.h"
#include "engine/Time.h"
#include "engine/physics/Collider2D.h"

QUIVER_COMPONENT(Pyxa_buttonScript)

using namespace eng;

void Pyxa_buttonScript::start() {
    if (Door) startpos = Door->transform().position();
}

void Pyxa_buttonScript::onTriggerEnter(Collider2D& other) {
    const GameObject& o = other.gameObject();
    if (hasMarker(o, "Char") || hasMarker(o, "Ball") || hasMarker(o, "Baloon")) MoveSpike = true;
}

void Pyxa_buttonScript::update() {
    if (!MoveSpike || !Door) return;
    // Time counts only after the press: at t = 0.25 the object is a quarter of the way, and past 1
    // the clamp holds it at movePos.
    t += Time::deltaTime();
    Door->transform().setPosition(rules::lerpClamped(startpos, movePos, t));
    rules::wakeTouching(*Door);
}

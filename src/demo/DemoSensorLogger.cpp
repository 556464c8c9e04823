/*
 * Counts the colliders that enter its trigger, shows the count on a label and sets off a burst and
 * a sound; label, burst and sound may each be unset.
 */
#include "DemoSensorLogger.h"

#include "engine/Log.h"
#include "engine/physics/Collider2D.h"

namespace demo {

QUIVER_COMPONENT(DemoSensorLogger)

void DemoSensorLogger::start() { refreshLabel(); }

void DemoSensorLogger::onTriggerEnter(Collider2D& other) {
    ++entered;
    eng::log::info("Sensor: " + other.gameObject().name + " entered (" + std::to_string(entered) + ")");
    refreshLabel();
    if (ParticleBurst* b = burst.get()) {
        // Moved before play(), so the burst starts where the collider is.
        b->transform().setPosition(other.transform().position());
        b->play();
    }
    if (AudioSource* s = sound.get()) s->play();
}

void DemoSensorLogger::refreshLabel() {
    if (TextMesh* t = label.get()) t->setText("Sensor: " + std::to_string(entered));
}

} // namespace demo

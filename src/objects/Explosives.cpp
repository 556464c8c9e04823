#include "Explosives.h"

#include "engine/Engine.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/SpriteRenderer.h"
#include "game/Pyxa_SoundControl.h"

using namespace eng;

namespace explosives {

namespace {
// The blast areas ride on a dynamic, awake body of the explosive's own: Box2D reports no touch between
// two bodies that are not dynamic, nor between two that are asleep, and none between bodies that a
// joint holds together (a bomb stuck on a figure part has no body and would sit on the part's).
void blastBody(GameObject& o) {
    Rigidbody2D* rb = o.getComponent<Rigidbody2D>();
    if (!rb) rb = o.addComponent<Rigidbody2D>();
    if (rb->bodyType() != RigidbodyType2D::Dynamic) rb->setBodyType(RigidbodyType2D::Dynamic);
    rb->setSimulated(true);
    rb->setGravityScale(0);
    rb->setVelocity({0, 0});
    rb->setAngularVelocity(0);
    rb->wakeUp();
}
} // namespace

void explosionStep(Component& self, Collider2D* solid, CircleCollider2D* blast, CircleCollider2D* detect,
                   PointEffector2D* effector, const TemplateRef& effect, bool& blasting) {
    if (!blasting) {
        blastBody(self.gameObject());
        blasting = true;
    }
    if (solid) solid->setEnabled(false);
    if (blast) blast->setEnabled(true);
    if (effector) effector->setEnabled(true);
    if (effect) instantiate(effect, self.transform().position(), 0);
    if (auto* sr = self.getComponent<SpriteRenderer>()) sr->setEnabled(false);
    if (detect) detect->setEnabled(true);
    Pyxa_SoundControl::play(&Pyxa_SoundControl::ExplosionSound);
    destroy(&self.gameObject(), 0.05f);
}

} // namespace explosives

#include "Explosives.h"

#include "engine/Engine.h"
#include "engine/render/SpriteRenderer.h"
#include "game/Pyxa_SoundControl.h"

using namespace eng;

namespace explosives {

void explosionStep(Component& self, Collider2D* solid, CircleCollider2D* blast, CircleCollider2D* detect,
                   PointEffector2D* effector, const TemplateRef& effect) {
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

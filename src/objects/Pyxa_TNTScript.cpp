/*
 * Stays idle until Explode is set, then runs the shared explosion step at each update. A spike
 * contact, setOff() or another script can set the flag. Trigger contacts pass the blast on to
 * other explosives, bombs, enemies and allies.
 */
#include "Pyxa_TNTScript.h"

#include "Explosives.h"
#include "Pyxa_BombScript.h"
#include "core/GameRules.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "game/Pyxa_EnemyScript.h"
#include "game/Pyxa_GameManager.h"

QUIVER_COMPONENT(Pyxa_TNTScript)

using namespace eng;

void Pyxa_TNTScript::update() {
    if (!Explode) return;
    explosives::explosionStep(*this, tntCollider.get(), explosionRadiusCollider.get(), detectother.get(),
                              thisPointEffecter.get(), ExplosionEffect, blasting_);
}

void Pyxa_TNTScript::onCollisionEnter(const Collision2D& c) {
    if (c.collider && hasMarker(c.collider->gameObject(), "Spike")) Explode = true;
}

void Pyxa_TNTScript::onTriggerEnter(Collider2D& other) {
    GameObject& o = other.gameObject();
    log::info(o.name);
    if (hasMarker(o, "TNT")) setOffExplosives(o);
    if (hasMarker(o, "Bomb")) {
        for (auto& c : o.components()) {
            auto* b = dynamic_cast<Pyxa_BombScript*>(c.get());
            if (!b) continue;
            if (b->isRemoved()) return; // a removed bomb ends the handling of this collider
            // A fuse of 0 is below the bomb's limit of 1, so the bomb explodes in its own next
            // update and not inside this callback.
            b->DelayTime = 0;
        }
    }
    if (hasMarker(o, "Char")) {
        Pyxa_EnemyScript* first = o.parent() ? o.parent()->getComponent<Pyxa_EnemyScript>() : nullptr;
        // Joints are broken only after this check, so the parts of a dead enemy are left as they
        // are.
        if (!first || first->IsDead) return;
        breakJoints(o);
        // The parent cannot be null here, since first was found on it.
        for (auto* e : o.parent()->getComponents<Pyxa_EnemyScript>())
            e->kill();
    }
    if (hasMarker(o, "Allie")) {
        breakJoints(o);
        if (auto* gm = findObjectOfType<Pyxa_GameManager>()) gm->ammoWipe();
    }
}

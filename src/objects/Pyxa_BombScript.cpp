/*
 * Burns a fuse down frame by frame and, once it is short enough, runs the shared explosion step on
 * the bomb's colliders and effector. Trigger contacts set off other explosives and kill enemies,
 * while solid contacts cost an ally or glue the bomb to a living enemy. On destruction it takes
 * one entry off the game manager's bomb list.
 */
#include "Pyxa_BombScript.h"

#include "Explosives.h"
#include "core/GameRules.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "game/Pyxa_EnemyScript.h"
#include "game/Pyxa_GameManager.h"
#include "game/Pyxa_SoundControl.h"

#include <cmath>

QUIVER_COMPONENT(Pyxa_BombScript)

using namespace eng;

void Pyxa_BombScript::onEnable() { thisRigidBody = getComponent<Rigidbody2D>(); }

void Pyxa_BombScript::update() {
    DelayTime -= Time::deltaTime();
    if (TimeText) TimeText->setText(std::to_string(static_cast<long>(std::nearbyint(DelayTime))));
    // The limit is 1, not 0: with the default DelayTime of 3 the explosion step starts after about
    // two seconds. setOff() writes 0, which passes this check at the next update.
    if (DelayTime >= 1) return;
    explosives::explosionStep(*this, tntCollider.get(), explosionRadiusCollider.get(), detectother.get(),
                              thisPointEffecter.get(), ExplosionEffect, blasting_);
}

void Pyxa_BombScript::onTriggerEnter(Collider2D& other) {
    GameObject& o = other.gameObject();
    log::info(o.name);
    if (hasMarker(o, "TNT")) setOffExplosives(o);
    if (hasMarker(o, "Char") || hasMarker(o, "Allie")) {
        breakJoints(o);
        if (o.parent())
            if (auto* e = o.parent()->getComponent<Pyxa_EnemyScript>(); e && !e->IsDead) e->kill();
    }
}

void Pyxa_BombScript::onCollisionEnter(const Collision2D& c) {
    if (!c.collider) return;
    GameObject& named = c.collider->gameObject();
    if (hasMarker(named, "Allie")) {
        if (auto* gm = findObjectOfType<Pyxa_GameManager>()) gm->allyLoss();
        Pyxa_SoundControl::play(&Pyxa_SoundControl::RagdollHitSound);
    }
    if (hasMarker(named, "Char") && c.gameObject && c.gameObject->parent()) {
        auto* e = c.gameObject->parent()->getComponent<Pyxa_EnemyScript>();
        if (e && !e->IsDead) {
            // The bomb becomes a child of the struck object and gives up its own body, so it is
            // carried along instead of being simulated separately.
            gameObject().setParent(c.gameObject);
            if (Rigidbody2D* rb = getComponent<Rigidbody2D>()) destroy(rb);
            Pyxa_SoundControl::play(&Pyxa_SoundControl::RagdollHitSound);
        }
    }
}

void Pyxa_BombScript::onDestroy() {
    Engine* e = Engine::current();
    if (!e) return;
    // Erasing begin() of an empty container is undefined behaviour, hence the empty check.
    if (auto* gm = e->findObjectOfType<Pyxa_GameManager>(); gm && !gm->bombs.empty())
        gm->bombs.erase(gm->bombs.begin());
}

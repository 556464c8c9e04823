/*
 * Reads the marker on the struck collider's object and kills enemies, triggers TNT or reports an
 * ally loss, breaking the joints of struck enemies and allies.
 */
#include "Pyxa_SpikeBall.h"

#include "LevelRules.h"
#include "Pyxa_TNTScript.h"
#include "core/GameRules.h"
#include "core/NameMarkers.h"
#include "engine/Log.h"
#include "engine/physics/Collider2D.h"
#include "game/Pyxa_EnemyScript.h"

QUIVER_COMPONENT(Pyxa_SpikeBall)

using namespace eng;

void Pyxa_SpikeBall::onCollisionEnter(const Collision2D& c) {
    if (!c.collider) return;
    GameObject& named = c.collider->gameObject();
    GameObject* other = c.gameObject;
    log::info(named.name);
    if (hasMarker(named, "Char")) {
        breakJoints(named);
        // The first enemy script speaks for the whole parent: if it is dead, the others are not
        // killed either.
        Pyxa_EnemyScript* first = other ? rules::enemyOnParent(*other) : nullptr;
        if (!first || first->IsDead) return;
        for (auto* e : other->parent()->getComponents<Pyxa_EnemyScript>())
            e->kill();
    }
    // Only the flag is set here; the explosion itself runs in the crate's own update.
    if (hasMarker(named, "TNT") && other)
        if (auto* tnt = other->getComponent<Pyxa_TNTScript>()) tnt->Explode = true;
    if (hasMarker(named, "Allie")) {
        breakJoints(named);
        rules::allyLoss();
    }
}

/*
 * Stateless helpers that look up their targets afresh on each call, so callers have no pointers to
 * keep current.
 */
#include "LevelRules.h"

#include "engine/Engine.h"
#include "engine/physics/Collider2D.h"
#include "game/Pyxa_EnemyScript.h"
#include "game/Pyxa_GameManager.h"

using namespace eng;

namespace rules {

void allyLoss() {
    Engine* e = Engine::current();
    // Without a current engine the call does nothing.
    Pyxa_GameManager* gm = e ? e->findObjectOfType<Pyxa_GameManager>() : nullptr;
    if (gm) gm->allyLoss();
}

Pyxa_EnemyScript* enemyOnParent(const GameObject& part) {
    // An enemy on the part itself is not considered, unlike in enemyAbove.
    return part.parent() ? part.parent()->getComponent<Pyxa_EnemyScript>() : nullptr;
}

Pyxa_EnemyScript* enemyAbove(const GameObject& part) { return part.getComponentInParent<Pyxa_EnemyScript>(); }

void wakeTouching(GameObject& o) {
    for (Collider2D* c : o.getComponentsInChildren<Collider2D>())
        c->wakeNeighbours(0.1f);
}

} // namespace rules

/*
 * Kills a living enemy whose part enters the trigger, and reports an ally loss only if onEnable
 * found a game manager.
 */
#include "Pyxa_BorderScript.h"

#include "LevelRules.h"
#include "core/NameMarkers.h"
#include "engine/Engine.h"
#include "engine/physics/Collider2D.h"
#include "game/Pyxa_EnemyScript.h"
#include "game/Pyxa_GameManager.h"

QUIVER_COMPONENT(Pyxa_BorderScript)

using namespace eng;

void Pyxa_BorderScript::onEnable() { gameManger = findObjectOfType<Pyxa_GameManager>(); }

void Pyxa_BorderScript::onTriggerEnter(Collider2D& other) {
    GameObject& o = other.gameObject();
    // The IsDead check keeps further parts of the same enemy from killing it again.
    if (hasMarker(o, "Char"))
        if (auto* e = rules::enemyAbove(o); e && !e->IsDead) e->kill();
    if (hasMarker(o, "Allie") && gameManger) rules::allyLoss();
}

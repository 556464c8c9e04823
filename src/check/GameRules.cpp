// Authoring rules of the gameplay core for the level checker: name markers on figures, the player's
// root, the level table, and the enemies a winning input leaves standing.
#include "LevelCheck.h"
#include "engine/Engine.h"
#include "engine/physics/Collider2D.h"
#include "game/Pyxa_EnemyScript.h"
#include "game/Pyxa_GameManager.h"
#include "game/Pyxa_PlayerController.h"

using namespace eng;

namespace {

bool hasCollider(const GameObject& o) { return o.getComponent<Collider2D>() != nullptr; }

void figures(Engine& e, const check::SceneInfo& s, check::Findings& out) {
    e.forEachObject(
        [&](GameObject* o) {
            // Findings name s.file, so objects that belong to another scene are left out.
            if (o->scene() != &e.activeScene()) return true;
            // The name test is a case-sensitive substring match: "Char" and "Character" pass,
            // "char" does not.
            bool playerRoot = !o->parent() && o->name.find("Char") != std::string::npos &&
                              o->getComponentInChildren<Pyxa_PlayerController>(true) != nullptr;
            if (playerRoot) {
                if (hasCollider(*o))
                    out.push_back({s.file, o->path(),
                                   "a collider on the player's \"Char\" root: arrows would take the archer for an "
                                   "enemy part"});
                // The player's root leaves here with or without a finding. It has no parent, so
                // with a collider the enemy rule below would report it a second time.
                return true;
            }
            // Just the direct parent is looked at, so a "Char" collider two levels below the enemy
            // component is reported.
            if (hasCollider(*o) && o->name.find("Char") != std::string::npos &&
                !(o->parent() && o->parent()->getComponent<Pyxa_EnemyScript>()))
                out.push_back({s.file, o->path(),
                               "a \"Char\" collider without an enemy component (Pyxa_EnemyScript) on its parent"});
            return true;
        },
        false);
}

void records(Engine& e, const check::SceneInfo& s, check::Findings& out) {
    auto* gm = e.findObjectOfType<Pyxa_GameManager>();
    // A scene that is not a level is still checked when its manager carries level data.
    if (!s.level && !(gm && gm->levelData)) return;
    if (s.level && !gm) {
        out.push_back({s.file, "", "a level position (" + std::to_string(s.position) + ") without a game manager"});
        return;
    }
    // The count must reach the position: a level at position 3 needs three records, and two give a
    // finding. A manager without a table counts as having none, and the finding then names
    // GameData.json.
    size_t have = gm->levelData ? gm->levelData->Levels.size() : 0;
    if (have < static_cast<size_t>(s.position))
        out.push_back({e.assetsDir() + "/data/" + (gm->levelData ? gm->levelData.path : std::string("GameData")) +
                           ".json",
                       "Levels",
                       "no record for level position " + std::to_string(s.position) + " (" + s.name + "): it has " +
                           std::to_string(have) + " records"});
}

void enemiesLeft(Engine& e, const check::SceneInfo& s, check::Findings& out) {
    // Runs after the winning input was played without a win, so IsDead shows how far that input
    // got.
    for (auto* enemy : e.findObjectsOfType<Pyxa_EnemyScript>())
        if (!enemy->IsDead)
            out.push_back({s.file, enemy->gameObject().path(), "an enemy the winning input does not reach"});
}

// Initialising this constant registers the rules at program start, before any check runs.
const bool registered = [] {
    check::registerSceneRule(figures);
    check::registerSceneRule(records);
    check::registerUnwonRule(enemiesLeft);
    return true;
}();

} // namespace

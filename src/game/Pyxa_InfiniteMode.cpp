#include "Pyxa_InfiniteMode.h"

#include "Pyxa_EnemyScript.h"
#include "Pyxa_GameManager.h"
#include "engine/Engine.h"
#include "engine/io/PrefsStore.h"

#include <limits>

QUIVER_COMPONENT(Pyxa_InfiniteMode)

using namespace eng;

void Pyxa_InfiniteMode::start() {
    // Enemies placed in the scene come back at the nearest spawn point.
    for (Pyxa_EnemyScript* e : findObjectsOfType<Pyxa_EnemyScript>()) {
        size_t best = 0;
        float bestD = std::numeric_limits<float>::infinity();
        for (size_t i = 0; i < spawnPoints.size(); ++i) {
            Vec2 d = spawnPoints[i] - e->transform().position();
            if (d.x * d.x + d.y * d.y < bestD) {
                bestD = d.x * d.x + d.y * d.y;
                best = i;
            }
        }
        track(e, best);
    }
}

void Pyxa_InfiniteMode::track(Pyxa_EnemyScript* e, size_t at) { targets_.push_back({Ref<Pyxa_EnemyScript>(e), at}); }

void Pyxa_InfiniteMode::spawn(size_t at) {
    if (!enemyTemplate || at >= spawnPoints.size()) return;
    GameObject* o = instantiate(enemyTemplate, spawnPoints[at]);
    if (!o) return; // a broken template has already been reported
    if (auto* e = o->getComponentInChildren<Pyxa_EnemyScript>()) track(e, at);
}

void Pyxa_InfiniteMode::update() {
    auto* gm = findObjectOfType<Pyxa_GameManager>();
    if (!gm || gm->GameOver) return;
    if (gm->KnifeOfLevel < arrowsFloor) gm->KnifeOfLevel = arrowsFloor;
    for (size_t i = targets_.size(); i-- > 0;) {
        Target t = targets_[i];
        Pyxa_EnemyScript* e = t.enemy.get();
        if (e && !e->IsDead) continue;
        targets_.erase(targets_.begin() + static_cast<std::ptrdiff_t>(i));
        if (e) {
            // Counted back in before the enemy counts itself off (this runs earlier in the frame than
            // the HUD's win test), so the level never empties.
            gm->BadPeopleInScene += 1;
            ++score;
            if (score > PrefsStore::global().getInt("inf_Score", 0)) PrefsStore::global().setInt("inf_Score", score);
            destroy(&e->gameObject(), bodyLifetime);
        }
        size_t at = t.spawn;
        invoke("Respawn", respawnDelay, [this, at] { spawn(at); });
    }
    if (scoreText) scoreText->setText(std::to_string(score));
}

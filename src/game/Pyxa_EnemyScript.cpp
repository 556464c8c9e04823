/*
 * Carries an enemy from its death report to its disappearance. kill() only sets flags; the next
 * lateUpdate() takes the enemy off the manager's count once, gathers its sprites and lowers their
 * opacity frame by frame until the object is switched off.
 */
#include "Pyxa_EnemyScript.h"

#include "Pyxa_GameManager.h"
#include "engine/Engine.h"
#include "engine/Time.h"
#include "engine/render/SpriteRenderer.h"

QUIVER_COMPONENT(Pyxa_EnemyScript)

using namespace eng;

void Pyxa_EnemyScript::kill() {
    if (IsDead) return;
    IsDead = true;
    forCount = true;
}

void Pyxa_EnemyScript::onEnable() {
    a = 1.0f;
    fadingGathered_ = false;
    fading_.clear();
}

void Pyxa_EnemyScript::lateUpdate() {
    if (forCount) {
        forCount = false;
        if (auto* gm = findObjectOfType<Pyxa_GameManager>()) gm->BadPeopleInScene -= 1;
    }
    if (!IsDead) return;
    if (!fadingGathered_) {
        fadingGathered_ = true;
        for (SpriteRenderer* r : gameObject().getComponentsInChildren<SpriteRenderer>()) fading_.emplace_back(r);
    }
    for (const Ref<SpriteRenderer>& ref : fading_) {
        SpriteRenderer* r = ref.get();
        if (!r) continue;
        // All the sprites share a, and each live one takes its own step per frame: with six
        // sprites the fade lasts about 30 / 6 = 5 seconds.
        a -= Time::deltaTime() / 30.0f;
        Color c = Color::white();
        c.a = a;
        r->setColor(c);
        if (r->color().a <= 0) {
            gameObject().setActive(false);
            for (auto& b : connectedbaloons) {
                if (!b) return; // an already popped balloon ends the clean-up here
                destroy(b.get());
            }
        }
    }
}

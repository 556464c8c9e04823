/*
 * Helpers that hazards and movers call on level objects. The enemy look-ups differ in reach: one
 * reads the direct parent alone, the other searches upwards. Waking works on the Box2D bodies
 * themselves, first through existing contacts and then through an area query around each shape.
 */
#include "LevelRules.h"

#include "engine/Engine.h"
#include "engine/physics/Collider2D.h"
#include "game/Pyxa_EnemyScript.h"
#include "game/Pyxa_GameManager.h"

#include <box2d/box2d.h>

using namespace eng;

namespace rules {

void allyLoss() {
    Engine* e = Engine::current();
    Pyxa_GameManager* gm = e ? e->findObjectOfType<Pyxa_GameManager>() : nullptr;
    if (gm) gm->allyLoss();
}

Pyxa_EnemyScript* enemyOnParent(const GameObject& part) {
    return part.parent() ? part.parent()->getComponent<Pyxa_EnemyScript>() : nullptr;
}

Pyxa_EnemyScript* enemyAbove(const GameObject& part) { return part.getComponentInParent<Pyxa_EnemyScript>(); }

namespace {
struct WakeQuery : b2QueryCallback {
    b2Body* self = nullptr;
    bool ReportFixture(b2Fixture* f) override {
        b2Body* b = f->GetBody();
        // The moved body itself is skipped; returning true keeps the query going to the next
        // fixture.
        if (b != self && b->GetType() == b2_dynamicBody) b->SetAwake(true);
        return true;
    }
};
} // namespace

void wakeTouching(GameObject& o) {
    for (Collider2D* c : o.getComponentsInChildren<Collider2D>()) {
        b2Body* body = c->body();
        if (!body || !body->IsEnabled()) continue;
        for (b2ContactEdge* e = body->GetContactList(); e; e = e->next)
            if (e->other->GetType() == b2_dynamicBody) e->other->SetAwake(true);
        // The contact list misses bodies that have no contact yet, so the query also looks 0.1
        // beyond each shape: a box from 0 to 1 is searched from -0.1 to 1.1.
        WakeQuery q;
        q.self = body;
        for (b2Fixture* f : c->fixtures()) {
            for (int i = 0; i < f->GetShape()->GetChildCount(); ++i) {
                b2AABB box;
                f->GetShape()->ComputeAABB(&box, body->GetTransform(), i);
                box.lowerBound -= b2Vec2(0.1f, 0.1f);
                box.upperBound += b2Vec2(0.1f, 0.1f);
                body->GetWorld()->QueryAABB(&q, box);
            }
        }
    }
}

} // namespace rules

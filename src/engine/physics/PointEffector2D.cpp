/*
 * Applies a radial force and drag to dynamic bodies that overlap the trigger colliders on the
 * effector's own object. Enabling registers the component with the current physics world and
 * disabling removes it; apply() is the work for one step. It first gathers the bodies, by a box
 * query refined with an exact shape test, and then pushes each one from the object's position.
 * Box2D accumulates these forces until its next step, so apply() has to run before that step.
 */
#include "PointEffector2D.h"
#include "Box2D.h"
#include "engine/DataLoader.h"

#include "../Random.h"
#include "Collider2D.h"

#include <algorithm>

namespace eng {

QUIVER_COMPONENT(PointEffector2D)

void FieldIO<EffectorForceMode2D>::read(const nlohmann::json& j, EffectorForceMode2D& out, LoadContext& ctx) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        if (s == "Constant") return void(out = EffectorForceMode2D::Constant);
        if (s == "InverseLinear") return void(out = EffectorForceMode2D::InverseLinear);
        if (s == "InverseSquared") return void(out = EffectorForceMode2D::InverseSquared);
    } else if (j.is_number_integer() && j.get<int>() >= 0 && j.get<int>() <= 2) {
        // The cast relies on the enumerators keeping the order Constant, InverseLinear,
        // InverseSquared as 0, 1, 2.
        out = static_cast<EffectorForceMode2D>(j.get<int>());
        return;
    }
    // An unknown string also ends here, with `out` left unchanged.
    ctx.fail("expected \"Constant\", \"InverseLinear\" or \"InverseSquared\", got " + jsonfile::quote(j));
}

void PointEffector2D::onEnable() {
    world_ = PhysicsWorld::current();
    if (world_) world_->addEffector(this);
}

void PointEffector2D::onDisable() {
    if (world_) world_->removeEffector(this);
}

void PointEffector2D::apply() {
    if (!world_) return;
    // Bodies touching any trigger collider of this object, each once.
    std::vector<b2Body*> inside;
    struct Query : b2QueryCallback {
        b2Fixture* area = nullptr;
        int child = 0;
        std::vector<b2Body*>* inside = nullptr;
        bool ReportFixture(b2Fixture* f) override {
            b2Body* b = f->GetBody();
            // Returning true tells Box2D to go on with the query; false would end it at this
            // fixture.
            if (f->IsSensor() || b == area->GetBody() || b->GetType() != b2_dynamicBody) return true;
            // A body can be reported once per fixture and per trigger area; without this check it
            // would be pushed several times in a step.
            if (std::find(inside->begin(), inside->end(), b) != inside->end()) return true;
            // The query matches bounding boxes only, so the real shapes are tested child by child.
            for (int i = 0; i < f->GetShape()->GetChildCount(); ++i)
                if (b2TestOverlap(area->GetShape(), child, f->GetShape(), i, area->GetBody()->GetTransform(),
                                  b->GetTransform())) {
                    inside->push_back(b);
                    break;
                }
            return true;
        }
    } q;
    q.inside = &inside;
    for (auto& comp : gameObject().components()) {
        auto* c = dynamic_cast<Collider2D*>(comp.get());
        if (!c || !c->isTrigger() || !c->isActiveAndEnabled()) continue;
        for (b2Fixture* f : c->fixtures()) {
            // Triggers on a body that is not simulated exert nothing.
            if (!f->GetBody()->IsEnabled()) continue;
            q.area = f;
            for (int i = 0; i < f->GetShape()->GetChildCount(); ++i) {
                q.child = i;
                b2AABB box;
                f->GetShape()->ComputeAABB(&box, f->GetBody()->GetTransform(), i);
                world_->world().QueryAABB(&q, box);
            }
        }
    }
    if (inside.empty()) return;

    Vec2 centre = transform().position();
    for (b2Body* b : inside) {
        b2Vec2 wc = b->GetWorldCenter();
        Vec2 to{wc.x - centre.x, wc.y - centre.y};
        float d = to.length();
        // At the centre itself there is no direction to push in, so the radial force is skipped
        // while drag still applies.
        if (d > 1e-6f) {
            float magnitude = forceMagnitude;
            // Drawn anew for each body, so two bodies in the area get different magnitudes in the
            // same step.
            if (forceVariation != 0) magnitude += Random::range(-forceVariation, forceVariation);
            // Very near the centre the inverse falloffs are held at a tenth of a unit.
            float scaled = std::max(d * distanceScale, 0.1f);
            // With magnitude 10, distance 2 and scale 1, InverseLinear gives a force of 5 and
            // InverseSquared 2.5; Constant stays at 10.
            float falloff = forceMode == EffectorForceMode2D::InverseLinear    ? 1.0f / scaled
                            : forceMode == EffectorForceMode2D::InverseSquared ? 1.0f / (scaled * scaled)
                                                                               : 1.0f;
            Vec2 f = to / d * (magnitude * falloff);
            b->ApplyForceToCenter({f.x, f.y}, true);
        }
        if (drag > 0) {
            b2Vec2 v = b->GetLinearVelocity();
            // Multiplying by mass makes the slowdown independent of it: drag 0.5 at speed 4
            // decelerates any body by 2. The inertia does the same for angular drag below.
            b->ApplyForceToCenter(-drag * b->GetMass() * v, true);
        }
        if (angularDrag > 0) b->ApplyTorque(-angularDrag * b->GetInertia() * b->GetAngularVelocity(), true);
    }
}

} // namespace eng

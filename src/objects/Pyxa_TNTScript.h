/*
 * Holds the colliders, effector and effect template handed to the explosion step, along with the
 * flag that starts it. Raising the flag and exploding are separate: the blast waits for the next
 * update.
 */
#pragma once
// A TNT crate: explodes at once when something sets its flag.
#include "core/Explosive.h"
#include "engine/Data.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/PointEffector2D.h"
#include "engine/physics/PolygonCollider2D.h"

class Pyxa_TNTScript : public Explosive {
  public:
    eng::Ref<eng::PointEffector2D> thisPointEffecter;
    // A polygon, where the bomb has a circle for the same role, so the shared explosion step has
    // to accept both.
    eng::Ref<eng::PolygonCollider2D> tntCollider;
    eng::Ref<eng::CircleCollider2D> explosionRadiusCollider;
    eng::Ref<eng::CircleCollider2D> detectother;
    bool Explode = false; // once true it stays true
    eng::TemplateRef ExplosionEffect;

    void update() override;
    void onCollisionEnter(const eng::Collision2D& c) override;
    void onTriggerEnter(eng::Collider2D& other) override;
    // Calling this again changes nothing, because it only raises a flag that is never lowered.
    void setOff() override { Explode = true; }

    // Explode is registered along with the references, while blasting_ is left out as run-time
    // state.
    static void describe(eng::Describe<Pyxa_TNTScript>& d) {
        d.field("thisPointEffecter", &Pyxa_TNTScript::thisPointEffecter)
            .field("tntCollider", &Pyxa_TNTScript::tntCollider)
            .field("explosionRadiusCollider", &Pyxa_TNTScript::explosionRadiusCollider)
            .field("detectother", &Pyxa_TNTScript::detectother)
            .field("Explode", &Pyxa_TNTScript::Explode)
            .field("ExplosionEffect", &Pyxa_TNTScript::ExplosionEffect);
    }

  private:
    bool blasting_ = false; // the explosion step has run
};

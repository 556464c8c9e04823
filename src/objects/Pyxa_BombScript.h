#pragma once
// The thrown bomb: a fuse with a countdown label, sticks to enemies, explodes when the fuse runs out.
#include "core/Explosive.h"
#include "engine/Data.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/PointEffector2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/TextMesh.h"

class Pyxa_BombScript : public Explosive {
  public:
    eng::Ref<eng::PointEffector2D> thisPointEffecter;
    eng::Ref<eng::CircleCollider2D> tntCollider;
    eng::Ref<eng::CircleCollider2D> explosionRadiusCollider;
    eng::Ref<eng::CircleCollider2D> detectother;
    eng::TemplateRef ExplosionEffect;
    float DelayTime = 3;
    eng::Ref<eng::TextMesh> TimeText;
    eng::Ref<eng::Rigidbody2D> thisRigidBody;

    void onEnable() override;
    void update() override;
    void onTriggerEnter(eng::Collider2D& other) override;
    void onCollisionEnter(const eng::Collision2D& c) override;
    void onDestroy() override;
    // The fuse runs out: it explodes at its next frame step.
    void setOff() override { DelayTime = 0; }

    static void describe(eng::Describe<Pyxa_BombScript>& d) {
        d.field("thisPointEffecter", &Pyxa_BombScript::thisPointEffecter)
            .field("tntCollider", &Pyxa_BombScript::tntCollider)
            .field("explosionRadiusCollider", &Pyxa_BombScript::explosionRadiusCollider)
            .field("detectother", &Pyxa_BombScript::detectother)
            .field("ExplosionEffect", &Pyxa_BombScript::ExplosionEffect)
            .field("DelayTime", &Pyxa_BombScript::DelayTime)
            .field("TimeText", &Pyxa_BombScript::TimeText);
    }

  private:
    bool blasting_ = false; // the explosion step has run
};

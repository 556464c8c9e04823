/*
 * Declares the arrow's component, which acts through four engine callbacks: on enable, on start,
 * on trigger contact and on collision. Of its fields, describe() registers the two effect
 * templates and isHit by name; the rigid body and the manager reference are not registered.
 */
#pragma once
// The player's arrow: a start impulse on its first frame, then reactions to what it touches.
#include "engine/Data.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Rigidbody2D.h"

class Pyxa_GameManager;

class Pyxa_ArrowScript : public eng::Component {
  public:
    eng::Ref<eng::Rigidbody2D> thisrigidbody;
    eng::TemplateRef BloodEffect;
    bool isHit = false;
    eng::Ref<Pyxa_GameManager> gameManager;
    eng::TemplateRef BaloonPopEffect;

    void onEnable() override;
    void start() override;
    void onTriggerEnter(eng::Collider2D& other) override;
    void onCollisionEnter(const eng::Collision2D& c) override;

    static void describe(eng::Describe<Pyxa_ArrowScript>& d) {
        d.field("BloodEffect", &Pyxa_ArrowScript::BloodEffect)
            .field("isHit", &Pyxa_ArrowScript::isHit)
            .field("BaloonPopEffect", &Pyxa_ArrowScript::BaloonPopEffect);
    }

  private:
    void removeBody();
};

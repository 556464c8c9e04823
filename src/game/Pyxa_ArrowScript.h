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

// A simpler arrow that only stops at walls and sticks in crates, costing one arrow at its first stop.
class Pyxa_Arrow2 : public eng::Component {
  public:
    eng::Ref<eng::Rigidbody2D> thisRigidbody;
    int isHit = 0;
    eng::Ref<Pyxa_GameManager> gameManager;

    void onEnable() override;
    void start() override;
    void onCollisionEnter(const eng::Collision2D& c) override;
};

// One-shot arrow shooter: swallows an arrow entering its trigger and sends a fresh one out.
class Pyxa_ArrowShoot : public eng::Component {
  public:
    eng::TemplateRef Arrowprefab;
    eng::Ref<Pyxa_GameManager> gameManager;
    void onEnable() override;
    void onTriggerEnter(eng::Collider2D& other) override;
    static void describe(eng::Describe<Pyxa_ArrowShoot>& d) {
        d.field("Arrowprefab", &Pyxa_ArrowShoot::Arrowprefab);
    }
};

// One-shot pickup: an arrow passing through releases one more arrow from here.
class Pyxa_Extraarrows : public eng::Component {
  public:
    eng::TemplateRef ArrowPrefab;
    void onTriggerEnter(eng::Collider2D& other) override;
    static void describe(eng::Describe<Pyxa_Extraarrows>& d) {
        d.field("ArrowPrefab", &Pyxa_Extraarrows::ArrowPrefab);
    }
};

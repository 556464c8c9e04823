#pragma once
// One-shot arrow shooter: swallows an arrow entering its trigger and sends a fresh one out.
#include "engine/Data.h"
#include "engine/physics/Collider2D.h"

class Pyxa_GameManager;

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

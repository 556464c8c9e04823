#pragma once
// One-shot pickup: an arrow passing through releases one more arrow from here.
#include "engine/Data.h"
#include "engine/physics/Collider2D.h"

class Pyxa_Extraarrows : public eng::Component {
  public:
    eng::TemplateRef ArrowPrefab;
    void onTriggerEnter(eng::Collider2D& other) override;
    static void describe(eng::Describe<Pyxa_Extraarrows>& d) {
        d.field("ArrowPrefab", &Pyxa_Extraarrows::ArrowPrefab);
    }
};

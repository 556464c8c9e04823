#pragma once
// The blade: flies point first, sticks into stones, walls, crates and enemies, cuts ropes and balloons.
#include "engine/Data.h"
#include "engine/physics/Rigidbody2D.h"

class Pyxa_KNIFE : public eng::Component {
  public:
    eng::Ref<eng::Rigidbody2D> thisRigidbody;
    eng::TemplateRef BloodEffect;
    bool iscollided = false; // stuck or gone: every later contact is ignored

    void start() override;
    void update() override;
    void onCollisionEnter(const eng::Collision2D& c) override;

    static void describe(eng::Describe<Pyxa_KNIFE>& d) {
        d.field("BloodEffect", &Pyxa_KNIFE::BloodEffect).field("iscollided", &Pyxa_KNIFE::iscollided);
    }
};

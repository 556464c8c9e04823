#pragma once
// A pressure button: an enemy part, a ball or a balloon entering it slides the linked object to
// `movePos` in one second; it is never released.
#include "engine/Data.h"

class Pyxa_buttonScript : public eng::Component {
  public:
    bool MoveSpike = false; // pressed
    eng::Vec2 movePos;      // world position the linked object moves to
    eng::Ref<eng::GameObject> Door;
    eng::Vec2 startpos;
    float t = 0;

    void start() override;
    void update() override;
    void onTriggerEnter(eng::Collider2D& other) override;

    static void describe(eng::Describe<Pyxa_buttonScript>& d) {
        d.field("MoveSpike", &Pyxa_buttonScript::MoveSpike)
            .field("movePos", &Pyxa_buttonScript::movePos)
            .field("Door", &Pyxa_buttonScript::Door)
            .field("t", &Pyxa_buttonScript::t);
    }
};

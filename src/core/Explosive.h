#pragma once
// Something the gameplay can set off without knowing its kind: a TNT crate explodes at once, a thrown
// bomb's fuse runs out. The level objects derive from it; the game reaches them only through it.
#include "engine/Component.h"

class Explosive : public eng::Component {
  public:
    // Sets the explosive off; it explodes at its next frame step.
    virtual void setOff() = 0;
};

// Sets off every explosive on an object; true when it carried one.
inline bool setOffExplosives(eng::GameObject& o) {
    bool any = false;
    for (Explosive* e : o.getComponents<Explosive>()) {
        e->setOff();
        any = true;
    }
    return any;
}

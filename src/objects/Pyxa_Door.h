#pragma once
// A two-panel door that slides its panels to the closed or open stops, then rests.
#include "engine/Data.h"

#include <vector>

class Pyxa_Door : public eng::Component {
  public:
    enum class DoorState { Close = 0, Open = 1, None = 2 };

    eng::Ref<eng::GameObject> DoorLeft;
    eng::Ref<eng::GameObject> DoorRight;
    DoorState doorState = DoorState::None;
    std::vector<eng::Ref<eng::GameObject>> leftpos;  // 0 = closed stop, 1 = open stop
    std::vector<eng::Ref<eng::GameObject>> rightpos; // same order
    float t1 = 0;                                    // progress while closing
    float t2 = 0;                                    // progress while opening

    void update() override;

    static void describe(eng::Describe<Pyxa_Door>& d) {
        d.field("DoorLeft", &Pyxa_Door::DoorLeft)
            .field("DoorRight", &Pyxa_Door::DoorRight)
            .field("doorState", &Pyxa_Door::doorState)
            .field("leftpos", &Pyxa_Door::leftpos)
            .field("rightpos", &Pyxa_Door::rightpos)
            .field("t1", &Pyxa_Door::t1)
            .field("t2", &Pyxa_Door::t2);
    }
};

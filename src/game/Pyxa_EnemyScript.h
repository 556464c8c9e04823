#pragma once
// An enemy figure: death state, the one-time count-off, the fade-out and its attached balloons.
#include "engine/Data.h"
#include "engine/Ref.h"

#include <vector>

namespace eng {
class SpriteRenderer;
}

class Pyxa_EnemyScript : public eng::Component {
  public:
    bool IsDead = false;
    bool forCount = false; // a death report waiting to be counted
    float a = 1.0f;        // opacity of the fading figure
    std::vector<eng::Ref<eng::GameObject>> connectedbaloons;

    // The death report: the first report marks the enemy dead and to be counted.
    void kill();

    void onEnable() override;
    void lateUpdate() override;

    static void describe(eng::Describe<Pyxa_EnemyScript>& d) {
        d.field("IsDead", &Pyxa_EnemyScript::IsDead)
            .field("forCount", &Pyxa_EnemyScript::forCount)
            .field("a", &Pyxa_EnemyScript::a)
            .field("connectedbaloons", &Pyxa_EnemyScript::connectedbaloons);
    }

  private:
    // The figure's sprites, gathered once when the fade begins.
    std::vector<eng::Ref<eng::SpriteRenderer>> fading_;
    bool fadingGathered_ = false;
};

#pragma once
// The infinite mode's rules on top of an ordinary level: arrows are topped up, every enemy that dies
// comes back at its spawn point a moment later, and kills are the score (the best is kept under
// "inf_Score"). Hitting a friend still ends the run.
#include "engine/Data.h"
#include "engine/ui/Text.h"

#include <vector>

class Pyxa_EnemyScript;

class Pyxa_InfiniteMode : public eng::Component {
  public:
    eng::TemplateRef enemyTemplate;
    std::vector<eng::Vec2> spawnPoints;
    float respawnDelay = 1.5f;
    float bodyLifetime = 4.0f; // a dead figure is cleared away after this long
    int arrowsFloor = 20;      // arrows are topped up to this while the run lasts
    eng::Ref<eng::Text> scoreText;
    int score = 0;

    void start() override;
    void update() override;

    static void describe(eng::Describe<Pyxa_InfiniteMode>& d) {
        d.field("enemyTemplate", &Pyxa_InfiniteMode::enemyTemplate)
            .field("spawnPoints", &Pyxa_InfiniteMode::spawnPoints)
            .field("respawnDelay", &Pyxa_InfiniteMode::respawnDelay)
            .field("bodyLifetime", &Pyxa_InfiniteMode::bodyLifetime)
            .field("arrowsFloor", &Pyxa_InfiniteMode::arrowsFloor)
            .field("scoreText", &Pyxa_InfiniteMode::scoreText);
    }

  private:
    struct Target {
        eng::Ref<Pyxa_EnemyScript> enemy;
        size_t spawn = 0;
    };
    void track(Pyxa_EnemyScript* e, size_t spawn);
    void spawn(size_t at);
    std::vector<Target> targets_;
};

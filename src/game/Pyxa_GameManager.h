#pragma once
// The shared state of one attempt at a level: ammunition, selection, enemies left, outcome flags.
#include "Pyxa_MyScriptableObjectClass.h"
#include "core/Explosive.h"
#include "engine/Data.h"
#include "engine/render/SpriteRenderer.h"

#include <vector>

class Explosive;

class Pyxa_GameManager : public eng::Component {
  public:
    int KnifeOfLevel = 0;
    bool GameOver = false;
    bool IsBaloon = false;
    bool IsBomb = false;
    bool IsKnife = false;
    int BombOfLevel = 0;
    int BaloonOfLevel = 0;
    eng::TemplateRef InGameUiPrefab;
    eng::TemplateRef SoundControllerPrefab;
    int BadPeopleInScene = 0;
    eng::Asset<Pyxa_MyScriptableObjectClass> levelData;
    bool gamewin = false;
    std::shared_ptr<eng::Sprite> bgSprites;
    eng::Ref<eng::SpriteRenderer> BgImages;
    // Bombs thrown by the player that still exist; used as a counter.
    std::vector<eng::Ref<Explosive>> bombs;
    int parOfLevel = -1; // the level record's par (-1: not known)
    int shotsFired = 0; // projectiles the bow has launched in this attempt

    // The ammunition wipe: the three counts to 0.
    void ammoWipe() { KnifeOfLevel = BaloonOfLevel = BombOfLevel = 0; }
    // The ally loss: the attempt is over and no ammunition is left.
    void allyLoss() {
        GameOver = true;
        ammoWipe();
    }

    void onEnable() override;
    void update() override;

    static void describe(eng::Describe<Pyxa_GameManager>& d) {
        d.field("KnifeOfLevel", &Pyxa_GameManager::KnifeOfLevel)
            .field("GameOver", &Pyxa_GameManager::GameOver)
            .field("IsBaloon", &Pyxa_GameManager::IsBaloon)
            .field("IsBomb", &Pyxa_GameManager::IsBomb)
            .field("IsKnife", &Pyxa_GameManager::IsKnife)
            .field("BombOfLevel", &Pyxa_GameManager::BombOfLevel)
            .field("BaloonOfLevel", &Pyxa_GameManager::BaloonOfLevel)
            .field("InGameUiPrefab", &Pyxa_GameManager::InGameUiPrefab)
            .field("SoundControllerPrefab", &Pyxa_GameManager::SoundControllerPrefab)
            .field("BadPeopleInScene", &Pyxa_GameManager::BadPeopleInScene)
            .field("levelData", &Pyxa_GameManager::levelData)
            .field("gamewin", &Pyxa_GameManager::gamewin)
            .field("BgImages", &Pyxa_GameManager::BgImages);
    }
};

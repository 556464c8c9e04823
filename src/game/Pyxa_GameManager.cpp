#include "Pyxa_GameManager.h"

#include "Pyxa_EnemyScript.h"
#include "Pyxa_InGameUI.h"
#include "Pyxa_SoundControl.h"
#include "engine/Engine.h"
#include "engine/Log.h"

QUIVER_COMPONENT(Pyxa_GameManager)

using namespace eng;

void Pyxa_GameManager::onEnable() {
    // 1. The in-game background.
    bgSprites = Resources::load<Sprite>("bg_ingame");
    if (SpriteRenderer* bg = BgImages.get()) {
        bg->setSprite(bgSprites);
        bg->transform().setLocalScale({1, 1});
        bg->setDrawMode(SpriteDrawMode::Tiled);
        bg->setSize({62, 30});
    }
    // 2-3. Fresh HUD and sound controller; the HUD's creation step runs inside instantiate.
    if (auto* old = findObjectOfType<Pyxa_InGameUI>()) destroy(&old->gameObject());
    if (InGameUiPrefab) instantiate(InGameUiPrefab);
    if (auto* old = findObjectOfType<Pyxa_SoundControl>()) destroy(&old->gameObject());
    if (SoundControllerPrefab) instantiate(SoundControllerPrefab);
    // 4. Ammunition of this level.
    int level = Engine::get().activeScene().buildIndex();
    const Pyxa_MyScriptableObjectClass* table = levelData.get();
    if (table && level >= 1 && level <= static_cast<int>(table->Levels.size())) {
        const LevelData& rec = table->Levels[static_cast<size_t>(level - 1)];
        KnifeOfLevel = rec.KnifeForLevel;
        BombOfLevel = rec.BombForLevel;
        BaloonOfLevel = rec.BaloonForLevel;
        parOfLevel = rec.Par;
    } else if (table) {
        log::error("Pyxa_GameManager: the level table has no record for level " + std::to_string(level));
    } // a scene without a level table (the infinite mode) keeps the counts it sets itself
    // 5. Enemies on active objects.
    BadPeopleInScene = static_cast<int>(findObjectsOfType<Pyxa_EnemyScript>().size());
}

void Pyxa_GameManager::update() {
    if (BadPeopleInScene < 0) BadPeopleInScene = 0;
}

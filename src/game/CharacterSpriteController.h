#pragma once
// Holder of three character sprites with a reference to itself; nothing in the game uses it.
#include "engine/Data.h"
#include "engine/PerEngine.h"
#include "engine/render/Sprite.h"

class CharacterSpriteController : public eng::Component {
  public:
    eng::Asset<eng::Sprite> headSpr, handSpr, bodySpr;
    inline static eng::PerEngine<CharacterSpriteController*> instance; // the engine's
    void awake() override { instance = this; }
    void onDestroy() override {
        if (instance == this) instance = nullptr;
    }
    static void describe(eng::Describe<CharacterSpriteController>& d) {
        d.field("headSpr", &CharacterSpriteController::headSpr)
            .field("handSpr", &CharacterSpriteController::handSpr)
            .field("bodySpr", &CharacterSpriteController::bodySpr);
    }
};

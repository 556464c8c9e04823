#pragma once
// The lost panel's picture of why the attempt was lost: a friend was hit, or the ammunition ran out.
// A friend's hit ends the attempt before the panel opens; running dry ends it as the panel opens.
#include "engine/Data.h"
#include "engine/render/Sprite.h"

class LossReasonPicture : public eng::Component {
  public:
    eng::SpriteRef friendHit; // shown when a friend was hit
    eng::SpriteRef outOfAmmo; // shown when every shot was spent

    void onEnable() override;

    static void describe(eng::Describe<LossReasonPicture>& d) {
        d.field("friendHit", &LossReasonPicture::friendHit).field("outOfAmmo", &LossReasonPicture::outOfAmmo);
    }
};

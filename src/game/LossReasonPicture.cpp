#include "LossReasonPicture.h"

#include "Pyxa_GameManager.h"
#include "engine/ui/Image.h"

QUIVER_COMPONENT(LossReasonPicture)

void LossReasonPicture::onEnable() {
    // The panel's object turns on before the lost panel marks the attempt over: an attempt already
    // over was ended by a hit friend.
    auto* gm = eng::findObjectOfType<Pyxa_GameManager>();
    if (auto* img = gameObject().getComponent<eng::Image>()) img->setSprite(gm && gm->GameOver ? friendHit : outOfAmmo);
}

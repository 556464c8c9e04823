/*
 * Requests the EndGame interstitial each time it is enabled, provided a BaseZandro instance
 * exists; the callback does nothing.
 */
#include "Pyxa_GameOver.h"

#include "ads/BaseZandro.h"

QUIVER_COMPONENT(Pyxa_GameOver)

using namespace eng;

void Pyxa_GameOver::onEnable() {
    if (BaseZandro::Instance)
        BaseZandro::Instance->ShowInterstitial(AdsNameSpace::EndGame,
                                               InterstitalCallback(this, [this] { EmptyCallback(); }));
}

/*
 * Derives the offset from total time, so a larger Speed.x scrolls more slowly; zero is skipped
 * because it is the divisor.
 */
#include "Pyxa_TextureMover.h"

#include "engine/Time.h"

QUIVER_COMPONENT(Pyxa_TextureMover)

void Pyxa_TextureMover::update() {
    if (!thimat || Speed.x == 0) return;
    thimat->setTextureOffset("_MainTex", {static_cast<float>(eng::Time::time()) / Speed.x, 0});
}

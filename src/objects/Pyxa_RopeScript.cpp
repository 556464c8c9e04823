/*
 * Writes the local positions of this object and of pos into line points 0 and 1, doing nothing
 * while either reference is empty.
 */
#include "Pyxa_RopeScript.h"

QUIVER_COMPONENT(Pyxa_RopeScript)

void Pyxa_RopeScript::onEnable() { thisLinerenderer = getComponent<eng::LineRenderer>(); }

void Pyxa_RopeScript::lateUpdate() {
    if (!thisLinerenderer || !pos) return;
    thisLinerenderer->setPosition(0, transform().localPosition());
    thisLinerenderer->setPosition(1, pos->transform().localPosition());
}

/*
 * Freezes the parts on every enable, so enabling again after a collapse freezes them again; empty
 * entries are skipped.
 */
#include "Pyxa_RagdollBody.h"

QUIVER_COMPONENT(Pyxa_RagdollBody)

using namespace eng;

void Pyxa_RagdollBody::onEnable() {
    for (auto& b : bodypart)
        if (b) b->setBodyType(RigidbodyType2D::Static);
}

void Pyxa_RagdollBody::ActivateRigidbody() {
    for (auto& b : bodypart)
        if (b) b->setBodyType(RigidbodyType2D::Dynamic);
}

/*
 * Breaks joints by disabling them; the components stay on the object.
 */
#include "GameRules.h"

#include "engine/physics/HingeJoint2D.h"
#include "engine/physics/Rigidbody2D.h"

void breakJoints(eng::GameObject& o) {
    for (auto* j : o.getComponents<eng::HingeJoint2D>())
        j->setEnabled(false);
}

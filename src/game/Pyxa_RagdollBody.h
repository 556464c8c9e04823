#pragma once
// Holds a figure's part bodies frozen until told to let them fall.
#include "engine/Data.h"
#include "engine/physics/Rigidbody2D.h"

#include <vector>

class Pyxa_RagdollBody : public eng::Component {
  public:
    std::vector<eng::Ref<eng::Rigidbody2D>> bodypart;

    void onEnable() override;
    // Lets the figure collapse as a ragdoll (wired to level events).
    void ActivateRigidbody();

    static void describe(eng::Describe<Pyxa_RagdollBody>& d) {
        d.field("bodypart", &Pyxa_RagdollBody::bodypart)
            .method("ActivateRigidbody", &Pyxa_RagdollBody::ActivateRigidbody);
    }
};

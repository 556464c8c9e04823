#pragma once
// A radial force area: pushes the dynamic bodies inside its object's trigger colliders.
#include "../Component.h"
#include "../Data.h"
#include "Physics2D.h"

namespace eng {

// How the force falls off with the distance from the centre.
enum class EffectorForceMode2D { Constant, InverseLinear, InverseSquared };

// Falloffs in data: "Constant", "InverseLinear", "InverseSquared" (or 0, 1, 2).
template <>
struct FieldIO<EffectorForceMode2D> {
    static void read(const nlohmann::json& j, EffectorForceMode2D& out, LoadContext& ctx);
};

class PointEffector2D : public Component {
  public:
    void onEnable() override;
    void onDisable() override;

    float forceMagnitude = 0; // positive pushes away from the centre
    float forceVariation = 0; // random spread added to the magnitude each step, +/-
    float distanceScale = 1;  // scales the distance used by the falloff
    EffectorForceMode2D forceMode = EffectorForceMode2D::Constant;
    float drag = 0; // linear damping of bodies inside
    float angularDrag = 0;

    static void describe(Describe<PointEffector2D>& d) {
        d.field("forceMagnitude", &PointEffector2D::forceMagnitude)
            .field("forceVariation", &PointEffector2D::forceVariation)
            .field("distanceScale", &PointEffector2D::distanceScale)
            .field("forceMode", &PointEffector2D::forceMode)
            .field("drag", &PointEffector2D::drag, 0, 1e9)
            .field("angularDrag", &PointEffector2D::angularDrag, 0, 1e9);
    }

  private:
    friend class PhysicsWorld;
    // --- internals for the physics world
    // Pushes every dynamic body overlapping this object's trigger colliders (before a step).
    void apply();
    void worldLost() { world_ = nullptr; }
    size_t worldIndex = SIZE_MAX;
    PhysicsWorld* world_ = nullptr;
};

} // namespace eng

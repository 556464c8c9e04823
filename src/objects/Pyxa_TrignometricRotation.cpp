#include "Pyxa_TrignometricRotation.h"

#include "LevelRules.h"
#include "Periodic.h"

#include <cmath>

QUIVER_COMPONENT(Pyxa_TrignometricRotation)

void Pyxa_TrignometricRotation::start() { StartRotation = {0, 0, transform().localRotation()}; }

void Pyxa_TrignometricRotation::update() {
    float t = periodic::clock();
    FinalRotation.x = StartRotation.x + AngleLimit.x * std::sin(t * RotationFrequency.x);
    FinalRotation.y = StartRotation.y + AngleLimit.y * std::sin(t * RotationFrequency.y);
    FinalRotation.z = StartRotation.z + AngleLimit.z * std::sin(t * RotationFrequency.z);
    transform().setLocalRotation(FinalRotation.z);
    rules::wakeTouching(gameObject());
}

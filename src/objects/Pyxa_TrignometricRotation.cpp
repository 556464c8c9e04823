/*
 * Swings the object about the local angle recorded by start(). Three axes are computed, but only z
 * is applied, as a 2D rotation is a single angle.
 */
#include "Pyxa_TrignometricRotation.h"

#include "LevelRules.h"
#include "Periodic.h"

QUIVER_COMPONENT(Pyxa_TrignometricRotation)

void Pyxa_TrignometricRotation::start() { StartRotation = {0, 0, transform().localRotation()}; }

void Pyxa_TrignometricRotation::update() {
    FinalRotation = periodic::wave(StartRotation, AngleLimit, RotationFrequency, periodic::sine,
                                   periodic::sine, periodic::sine);
    transform().setLocalRotation(FinalRotation.z);
    rules::wakeTouching(gameObject());
}

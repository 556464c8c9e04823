/*
 * Recomputes the scale from the one recorded by start(), not from the current one, so the pulses
 * do not add up. Only x and y are applied.
 */
#include "Pyxa_TrignometricScale.h"

#include "LevelRules.h"
#include "Periodic.h"

QUIVER_COMPONENT(Pyxa_TrignometricScale)

void Pyxa_TrignometricScale::start() {
    eng::Vec2 s = transform().localScale();
    StartScale = {s.x, s.y, 1};
}

void Pyxa_TrignometricScale::update() {
    FinalScale = periodic::wave(StartScale, ScaleLimit, ScaleFrequency, periodic::sine, periodic::sine,
                                periodic::sine);
    transform().setLocalScale({FinalScale.x, FinalScale.y});
    rules::wakeTouching(gameObject());
}

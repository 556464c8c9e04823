#include "Pyxa_TrignometricScale.h"

#include "LevelRules.h"
#include "Periodic.h"

#include <cmath>

QUIVER_COMPONENT(Pyxa_TrignometricScale)

void Pyxa_TrignometricScale::start() {
    eng::Vec2 s = transform().localScale();
    StartScale = {s.x, s.y, 1};
}

void Pyxa_TrignometricScale::update() {
    float t = periodic::clock();
    FinalScale.x = StartScale.x + ScaleLimit.x * std::sin(t * ScaleFrequency.x);
    FinalScale.y = StartScale.y + ScaleLimit.y * std::sin(t * ScaleFrequency.y);
    FinalScale.z = StartScale.z + ScaleLimit.z * std::sin(t * ScaleFrequency.z);
    transform().setLocalScale({FinalScale.x, FinalScale.y});
    rules::wakeTouching(gameObject());
}

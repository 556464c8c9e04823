#pragma once
// The seedable random source every draw of the game uses (one stream per engine).
#include <cstdint>

namespace eng::Random {

void seed(uint64_t s);
uint64_t currentSeed();
// Uniform float in [0, 1].
float value();
// Uniform float in [min, max].
float range(float min, float max);
// Uniform int in [min, maxExclusive); min when the range is empty.
int range(int min, int maxExclusive);

} // namespace eng::Random

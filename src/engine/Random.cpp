/*
 * Draws every value from one 64-bit Mersenne Twister, so the same seed followed by the same calls
 * repeats the same sequence.
 */
#include "Random.h"

#include <random>

namespace eng::Random {
namespace {
uint64_t g_seed = 12345;
std::mt19937_64& engine() {
    static std::mt19937_64 e(g_seed);
    return e;
}
} // namespace

void seed(uint64_t s) {
    g_seed = s;
    engine().seed(s);
}
uint64_t currentSeed() { return g_seed; }
float value() { return std::uniform_real_distribution<float>(0.0f, 1.0f)(engine()); }
float range(float min, float max) {
    if (max <= min) return min;
    return std::uniform_real_distribution<float>(min, max)(engine());
}
int range(int min, int maxExclusive) {
    // With one candidate or none, min is returned without a draw: range(3, 4) does not advance the
    // sequence.
    if (maxExclusive <= min + 1) return min;
    return std::uniform_int_distribution<int>(min, maxExclusive - 1)(engine());
}
} // namespace eng::Random

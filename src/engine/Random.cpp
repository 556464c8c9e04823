/*
 * Draws uniform numbers from a generator held per engine, so a seed fixes the sequence of the
 * engine running on this thread and leaves other engines alone.
 */
#include "Random.h"

#include "PerEngine.h"

#include <random>

namespace eng::Random {
namespace {
// Each engine draws from its own stream.
struct Stream {
    uint64_t seed = 12345;
    std::mt19937_64 e{12345};
};
Stream& stream() {
    static PerEngine<Stream> s;
    return *s;
}
std::mt19937_64& engine() { return stream().e; }
} // namespace

void seed(uint64_t s) {
    stream().seed = s;
    engine().seed(s);
}
uint64_t currentSeed() { return stream().seed; }
float value() { return std::uniform_real_distribution<float>(0.0f, 1.0f)(engine()); }
float range(float min, float max) {
    if (max <= min) return min;
    return std::uniform_real_distribution<float>(min, max)(engine());
}
int range(int min, int maxExclusive) {
    // A range of one value or none returns without a draw, so range(3, 4) gives 3 and the stream
    // does not advance.
    if (maxExclusive <= min + 1) return min;
    return std::uniform_int_distribution<int>(min, maxExclusive - 1)(engine());
}
} // namespace eng::Random

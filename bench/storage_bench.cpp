// Encrypt and Decrypt of a 16-character value: each runs the 1000-iteration key derivation.
#include "engine/Settings.h"
#include "storage/StringCipher.h"

#include <benchmark/benchmark.h>

namespace {

const char* kValue = "16 characters!!!";

void loadSettings() {
    std::string file = QUIVER_SOURCE_DIR; // appended: GCC 12 warns falsely on a + chain here
    file += "/assets/settings.json";
    eng::Settings::get().loadFile(file);
}

void BM_Encrypt16(benchmark::State& state) {
    loadSettings();
    for (auto _ : state) benchmark::DoNotOptimize(StringCipher::Encrypt(kValue));
}
BENCHMARK(BM_Encrypt16)->Unit(benchmark::kMicrosecond);

void BM_Decrypt16(benchmark::State& state) {
    loadSettings();
    const std::string stored = StringCipher::Encrypt(kValue);
    for (auto _ : state) benchmark::DoNotOptimize(StringCipher::Decrypt(stored));
}
BENCHMARK(BM_Decrypt16)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

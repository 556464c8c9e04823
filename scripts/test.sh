#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test suite twice: once plain, once under
# AddressSanitizer and UndefinedBehaviorSanitizer (a memory error fails the run); the plain suites
# once more whole and shuffled (the seed is printed), and the two-engines test under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy

echo "== build (optimised)"
./scripts/build.sh build -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG"
echo "== tests"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 300
echo "== level check (every scene of the build list, every winning input)"
build/quiver --check
echo "== every suite whole, in a shuffled order (QUIVER_TEST_SEED picks the order)"
./scripts/shuffled.sh build "${QUIVER_TEST_SEED:-}" "$jobs"

echo "== build (AddressSanitizer + UndefinedBehaviorSanitizer)"
./scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" -DQUIVER_SANITIZE=ON -DQUIVER_BENCH=OFF
echo "== tests under sanitizers"
# The solver's search of every shipped level (thousands of simulated shots each) runs in the optimised
# pass only; its own fixtures, and every level's winning and losing inputs, run here too.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 600 -E '^BuildList/ShippedLevel\.'
echo "== two engines in one process under ThreadSanitizer (only that test is built)"
./scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" -DQUIVER_TSAN=ON \
  -DQUIVER_BENCH=OFF -- test_engines
TSAN_OPTIONS=halt_on_error=1:exitcode=66 build-tsan/test_engines
echo "== fuzz: 15 s of every harness, two at a time (longer runs: scripts/fuzz.sh SECONDS PARALLEL)"
./scripts/fuzz.sh 15 2
echo "== all tests passed"

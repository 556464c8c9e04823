#!/usr/bin/env bash
# Builds the fuzz harnesses (clang, libFuzzer, AddressSanitizer + UndefinedBehaviorSanitizer) and runs
# each of them, seeded from fuzz/corpus/<name>. Findings are saved as build-fuzz/findings/<name>-crash-*.
#   scripts/fuzz.sh [SECONDS_PER_HARNESS=600] [PARALLEL=2] [HARNESS...]
# New inputs go to build-fuzz/corpus/<name>, never into the checked-in seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
parallel=${2:-2}
shift $(( $# > 2 ? 2 : $# ))
all=(scene template buildlist input settings sidecar prefs)
harnesses=("${@:-${all[@]}}")
[ ${#harnesses[@]} -eq 0 ] && harnesses=("${all[@]}")

CC=clang CXX=clang++ ./scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" \
  -DQUIVER_SANITIZE=ON -DQUIVER_FUZZ=ON -DQUIVER_BENCH=OFF -- "${harnesses[@]/#/fuzz_}"

export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p build-fuzz/findings build-fuzz/logs
run() {
  local h=$1
  mkdir -p "build-fuzz/corpus/$h"
  if build-fuzz/fuzz_"$h" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=3072 \
      -artifact_prefix="build-fuzz/findings/$h-" "build-fuzz/corpus/$h" "fuzz/corpus/$h" \
      > "build-fuzz/logs/$h.log" 2>&1; then
    echo "fuzz $h: $(grep -o 'Done [0-9]* runs' "build-fuzz/logs/$h.log" | tail -1), no finding"
  else
    echo "fuzz $h: FINDING, see build-fuzz/logs/$h.log"; tail -40 "build-fuzz/logs/$h.log"; return 1
  fi
}
export -f run; export seconds
printf '%s\n' "${harnesses[@]}" | xargs -P "$parallel" -I{} bash -c 'run {}'

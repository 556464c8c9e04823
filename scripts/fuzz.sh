#!/usr/bin/env bash
# Builds the fuzz harnesses (clang, libFuzzer, AddressSanitizer + UndefinedBehaviorSanitizer) and runs
# each of them, seeded from fuzz/corpus/<name>. Findings are saved as $b/findings/<name>-crash-*.
#   scripts/fuzz.sh [SECONDS_PER_HARNESS=600] [PARALLEL=2] [HARNESS...]
# New inputs go to $b/corpus/<name>, never into the checked-in seeds. QUIVER_FUZZ_BUILD picks
# another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
parallel=${2:-2}
shift $(( $# > 2 ? 2 : $# ))
all=(scene template buildlist input settings sidecar prefs replay)
harnesses=("$@")
[ ${#harnesses[@]} -eq 0 ] && harnesses=("${all[@]}")
b=${QUIVER_FUZZ_BUILD:-build-fuzz}

CC=clang CXX=clang++ ./scripts/build.sh "$b" -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" \
  -DQUIVER_SANITIZE=ON -DQUIVER_FUZZ=ON -DQUIVER_BENCH=OFF -- "${harnesses[@]/#/fuzz_}"

export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p $b/findings $b/logs
run() {
  local h=$1
  mkdir -p "$b/corpus/$h"
  if $b/fuzz_"$h" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=3072 \
      -artifact_prefix="$b/findings/$h-" "$b/corpus/$h" "fuzz/corpus/$h" \
      > "$b/logs/$h.log" 2>&1; then
    echo "fuzz $h: $(grep -o 'Done [0-9]* runs' "$b/logs/$h.log" | tail -1), no finding"
  else
    echo "fuzz $h: FINDING, see $b/logs/$h.log"; tail -40 "$b/logs/$h.log"; return 1
  fi
}
export -f run; export seconds b
printf '%s\n' "${harnesses[@]}" | xargs -P "$parallel" -I{} bash -c 'run {}'

#!/usr/bin/env bash
# Runs every test suite of a build whole, in a shuffled order, several suites at a time:
# shuffled.sh BUILD-DIR [SEED] [PARALLEL]. The seed (random unless given) is printed first, so a
# failing order can be run again; a suite that fails prints its output.
set -euo pipefail
dir=$1
seed=${2:-$(( (RANDOM << 15 | RANDOM) % 99999 + 1 ))}
parallel=${3:-2}
echo "shuffle seed: $seed (again: scripts/shuffled.sh $dir $seed)"
export GTEST_SHUFFLE=1 GTEST_RANDOM_SEED=$seed
# The solver's search of every shipped level runs in ctest's pass only (minutes of shots).
export GTEST_FILTER='-BuildList/ShippedLevel.*'
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
ls "$dir"/test_* | grep -v '\[' | grep -v '\.cmake$' |
  xargs -P"$parallel" -I{} sh -c 'n=$(basename {}); if {} >"'"$logs"'/$n.log" 2>&1; then echo "  ok   $n"; else echo "  FAIL $n"; fi'
failed=0
for f in "$logs"/*.log; do
  if ! grep -q '^\[  PASSED  \]' "$f" || grep -q '^\[  FAILED  \]' "$f"; then
    echo "== $(basename "$f" .log) failed with seed $seed:"; grep -E '^\[  FAILED  \]|Failure|Expected|Which is|exception' "$f" | head -40
    failed=1
  fi
done
exit $failed

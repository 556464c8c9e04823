#!/usr/bin/env bash
# Capacity of the score service deployment on this machine: requests/s and latency through HAProxy
# for 1, 2 and 4 fronts on one Redis primary (with its replica and Sentinels, as
# scripts/scores-cluster.sh runs it), each on a fresh cluster:
#   closed loop: N clients (64 and 256), each sending as soon as it has its answer (the maximum);
#   open loop:   R requests/s in all (1000 and 5000), each timed from when it was due (queueing
#                shows), from as many clients as the largest closed loop.
# Then the cluster tests' error windows. Loopback only, bounded: about 3 x 4 x SECONDS plus the
# cluster tests (--no-faults skips them).
# Usage: bench/scores-capacity.sh [--build DIR] [--seconds 10] [--clients 64,256] [--rates 1000,5000]
#                                 [--no-faults]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build seconds=10 clients=64,256 rates=1000,5000 faults=1
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --clients) clients=$2; shift 2 ;;
    --rates) rates=$2; shift 2 ;;
    --no-faults) faults=0; shift ;;
    *) sed -n "2,11p" "$0"; exit 2 ;;
  esac
done
build=$(cd "$build" && pwd)
IFS=, read -r -a client_counts <<<"$clients"
IFS=, read -r -a rates <<<"$rates"
export QUIVER_SCORES_BIN=$build/tools/scoreservice/quiver-scores
load_bin=$build/tools/scoreservice/quiver-scores-load
# All the load comes from one address and a few thousand devices: the per-address and per-device
# limits (meant for players) would measure themselves, not the service.
export QUIVER_SCORES_ADDRESS_RATE=0 QUIVER_SCORES_DEVICE_RATE=0
# The load checks its posted scores through the board: the fronts rank them.
export QUIVER_SCORES_BOARD=posted
key=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["cipher"]["hashKey"])' "$root/assets/settings.json")
dir=""
cleanup() { [ -n "$dir" ] && "$root/scripts/scores-cluster.sh" down --dir "$dir" --purge >/dev/null 2>&1 || true; }
trap cleanup EXIT

echo "machine: $(nproc) cores, load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
num() { sed -n "s/.*[ ,]$2 \([0-9.]*\).*/\1/p" <<<"$1"; }
rps() { sed -n 's/.*, \([0-9.]*\) req\/s.*/\1/p' <<<"$1"; }
failed() { sed -n 's/.*failed \([0-9]*\),.*/\1/p' <<<"$1"; }
redis_cpu() { redis-cli -p $((lb + 10)) info cpu | tr -d '\r' | awk -F: '/^used_cpu_(user|sys):/ {t += $2} END {print t}'; }
run_load() { # first line of one load run: run_load PREFIX ARGS...
  local out
  out=$("$load_bin" --port "$lb" --key "$key" --devices 4096 --requests 100000000 --seconds "$seconds" \
    --prefix "$1" "${@:2}" 2>/dev/null || true)
  echo "${out%%$'\n'*}"
}
closed_rows=() open_rows=()
for fronts in 1 2 4; do
  dir=$(mktemp -d "${TMPDIR:-/tmp}/quiver-capacity.XXXXXX")
  "$root/scripts/scores-cluster.sh" up --dir "$dir" --fronts "$fronts" >/dev/null
  lb=$(sed -n 's/^BASE=//p' "$dir/cluster.env")
  for c in "${client_counts[@]}"; do
    cpu0=$(redis_cpu)
    r=$(run_load "closed$fronts-$c" --clients "$c")
    cpu1=$(redis_cpu)
    echo "$fronts fronts, closed loop: $r"
    ok=$(sed -n 's/^requests ok \([0-9]*\),.*/\1/p' <<<"$r")
    wall=$(sed -n 's/.*clients [0-9]*, \([0-9.]*\) s,.*/\1/p' <<<"$r")
    cost=$(awk -v a="$cpu0" -v b="$cpu1" -v n="$ok" 'BEGIN {printf "%.0f", (n > 0 ? (b - a) * 1e6 / n : 0)}')
    busy=$(awk -v a="$cpu0" -v b="$cpu1" -v w="$wall" 'BEGIN {printf "%.0f", (w > 0 ? (b - a) * 100 / w : 0)}')
    closed_rows+=("$(printf '| %d | %d | %.0f | %.1f | %.1f | %.1f | %s | %s µs | %s %% |' "$fronts" "$c" \
      "$(rps "$r")" "$(num "$r" p50)" "$(num "$r" p99)" "$(num "$r" max)" "$(failed "$r")" "$cost" "$busy")")
  done
  for rate in "${rates[@]}"; do
    r=$(run_load "open$fronts-$rate" --clients "${client_counts[-1]}" --rate "$rate")
    echo "$fronts fronts, open loop:   $r"
    open_rows+=("$(printf '| %d | %d | %.0f | %.1f | %.1f | %.1f | %s |' "$fronts" "$rate" "$(rps "$r")" \
      "$(num "$r" p50)" "$(num "$r" p99)" "$(num "$r" max)" "$(failed "$r")")")
  done
  "$root/scripts/scores-cluster.sh" down --dir "$dir" --purge >/dev/null
  dir=""
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| fronts | clients | closed loop req/s | p50 ms | p99 ms | max ms | failed | Redis CPU per request | Redis busy |"
echo "|---|---|---|---|---|---|---|---|---|"
printf '%s\n' "${closed_rows[@]}"
echo
echo "| fronts | open loop rate | answered req/s | p50 ms | p99 ms | max ms | failed |"
echo "|---|---|---|---|---|---|---|"
printf '%s\n' "${open_rows[@]}"

if [ "$faults" = 1 ]; then
  echo
  echo "cluster tests (acknowledged / found / error window):"
  for t in front-kill front-term primary-kill primary-partition; do
    "$root/tests/cluster/$t.sh" "$build" 2>/dev/null | grep '^RESULT' || echo "$t: failed"
  done
fi

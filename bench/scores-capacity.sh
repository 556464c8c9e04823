#!/usr/bin/env bash
# Capacity of the score service deployment on this machine: requests/s and latency through HAProxy
# for 1, 2 and 4 fronts on one Redis primary (with its replica and Sentinels, as
# scripts/scores-cluster.sh runs it), each on a fresh cluster:
#   closed loop: CLIENTS clients, each sending as soon as it has its answer (the maximum);
#   open loop:   RATE requests/s in all, each timed from when it was due (queueing shows).
# Then the cluster tests' error windows. Loopback only, bounded: about 3 x 2 x SECONDS plus the
# cluster tests (--no-faults skips them).
# Usage: bench/scores-capacity.sh [--build DIR] [--seconds 10] [--clients 64] [--rate 5000] [--no-faults]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build seconds=10 clients=64 rate=5000 faults=1
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --clients) clients=$2; shift 2 ;;
    --rate) rate=$2; shift 2 ;;
    --no-faults) faults=0; shift ;;
    *) sed -n '2,9p' "$0"; exit 2 ;;
  esac
done
build=$(cd "$build" && pwd)
export QUIVER_SCORES_BIN=$build/tools/scoreservice/quiver-scores
load_bin=$build/tools/scoreservice/quiver-scores-load
# All the load comes from one address and a few thousand devices: the per-address and per-device
# limits (meant for players) would measure themselves, not the service.
export QUIVER_SCORES_ADDRESS_RATE=0 QUIVER_SCORES_DEVICE_RATE=0
key=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["cipher"]["hashKey"])' "$root/assets/settings.json")
dir=""
cleanup() { [ -n "$dir" ] && "$root/scripts/scores-cluster.sh" down --dir "$dir" --purge >/dev/null 2>&1 || true; }
trap cleanup EXIT

echo "machine: $(nproc) cores, load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
rows=()
for fronts in 1 2 4; do
  dir=$(mktemp -d "${TMPDIR:-/tmp}/quiver-capacity.XXXXXX")
  "$root/scripts/scores-cluster.sh" up --dir "$dir" --fronts "$fronts" >/dev/null
  lb=$(sed -n 's/^BASE=//p' "$dir/cluster.env")
  redis_cpu() { redis-cli -p $((lb + 10)) info cpu | tr -d '\r' | awk -F: '/^used_cpu_(user|sys):/ {t += $2} END {print t}'; }
  cpu0=$(redis_cpu)
  closed=$("$load_bin" --port "$lb" --key "$key" --clients "$clients" --devices 4096 --requests 100000000 \
    --seconds "$seconds" --prefix "closed$fronts" 2>/dev/null || true)
  closed=${closed%%$'\n'*}
  cpu1=$(redis_cpu)
  open=$("$load_bin" --port "$lb" --key "$key" --clients "$clients" --devices 4096 --requests 100000000 \
    --seconds "$seconds" --rate "$rate" --prefix "open$fronts" 2>/dev/null || true)
  open=${open%%$'\n'*}
  echo "$fronts fronts, closed loop: $closed"
  echo "$fronts fronts, open loop:   $open"
  num() { sed -n "s/.*[ ,]$2 \([0-9.]*\).*/\1/p" <<<"$1"; }
  rps() { sed -n 's/.*, \([0-9.]*\) req\/s.*/\1/p' <<<"$1"; }
  ok=$(sed -n 's/^requests ok \([0-9]*\),.*/\1/p' <<<"$closed")
  wall=$(sed -n 's/.*clients [0-9]*, \([0-9.]*\) s,.*/\1/p' <<<"$closed")
  redis_us=$(awk -v a="$cpu0" -v b="$cpu1" -v n="$ok" 'BEGIN {printf "%.0f", (n > 0 ? (b - a) * 1e6 / n : 0)}')
  redis_busy=$(awk -v a="$cpu0" -v b="$cpu1" -v w="$wall" 'BEGIN {printf "%.0f", (w > 0 ? (b - a) * 100 / w : 0)}')
  rows+=("$(printf '| %d | %.0f | %.1f | %.1f | %.1f | %s | %s µs, %s%% | %.1f | %.1f | %.1f | %s |' "$fronts" \
    "$(rps "$closed")" "$(num "$closed" p50)" "$(num "$closed" p99)" "$(num "$closed" max)" \
    "$(sed -n 's/.*failed \([0-9]*\),.*/\1/p' <<<"$closed")" "$redis_us" "$redis_busy" \
    "$(num "$open" p50)" "$(num "$open" p99)" "$(num "$open" max)" "$(sed -n 's/.*failed \([0-9]*\),.*/\1/p' <<<"$open")")")
  "$root/scripts/scores-cluster.sh" down --dir "$dir" --purge >/dev/null
  dir=""
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| fronts | closed req/s ($clients clients) | p50 ms | p99 ms | max ms | failed | Redis CPU per request, busy | open p50 ms ($rate req/s) | p99 ms | max ms | failed |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"

if [ "$faults" = 1 ]; then
  echo
  echo "cluster tests (acknowledged / found / error window):"
  for t in front-kill front-term primary-kill primary-partition; do
    "$root/tests/cluster/$t.sh" "$build" 2>/dev/null | grep '^RESULT' || echo "$t: failed"
  done
fi

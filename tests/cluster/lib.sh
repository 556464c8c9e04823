# Shared by the cluster tests: a cluster of the test's own (HAProxy, fronts, a Redis primary and
# replica, three Sentinels) in a fresh folder on a loopback port range of its own, under a load
# whose every acknowledged write is checked afterwards. Stopped and removed however the test ends.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
export QUIVER_SCORES_BIN=$build/tools/scoreservice/quiver-scores
# The load's writes are posted scores: the fronts rank them, so every one reads back through the board.
export QUIVER_SCORES_BOARD=posted
load_bin=$build/tools/scoreservice/quiver-scores-load
dir=$(mktemp -d "${TMPDIR:-/tmp}/quiver-cluster-test.XXXXXX")
key=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["cipher"]["hashKey"])' "$root/assets/settings.json")
load_pid=""
clients=16

cluster() { "$root/scripts/scores-cluster.sh" "$1" --dir "$dir" "${@:2}"; }
finish() {
  local rc=$?
  if [ "$rc" -ne 0 ]; then
    cluster status || true
    for f in "$dir"/*.log "$dir"/load.out; do [ -f "$f" ] && { echo "== $f"; tail -12 "$f"; }; done
  fi
  if [ -n "$load_pid" ]; then kill "$load_pid" 2>/dev/null || true; fi
  cluster down --purge >/dev/null 2>&1 || true
  exit "$rc"
}
trap finish EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# Polls a condition: wait_until SECONDS WHAT command...
wait_until() {
  local tries=$(($1 * 20)) what=$2; shift 2
  for _ in $(seq "$tries"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.05; done
  fail "no $what within ${tries}x50 ms"
}

cluster_up() {
  cluster up "$@"
  # shellcheck disable=SC1091
  . "$dir/cluster.env"
  lb=$BASE
}
pid_of() { cat "$dir/$1.pid"; }
# A stopped (SIGSTOP) node never answers: every question to Redis has a time limit.
rcli() { timeout 2 redis-cli "$@"; }
primary_port() { rcli -p $((BASE + 20)) --raw sentinel get-master-addr-by-name quiver | sed -n 2p; }
node_at() { echo "redis-$(($1 - BASE - 9))"; }
promoted_from() { local p; p=$(primary_port); [ -n "$p" ] && [ "$p" != "$1" ]; }
# The node on port $1 replicates the primary on port $2, its link up.
replica_of() {
  local info; info=$(rcli -p "$1" info replication | tr -d '\r')
  grep -qx role:slave <<<"$info" && grep -qx "master_port:$2" <<<"$info" && grep -qx master_link_status:up <<<"$info"
}
masters() { for k in 1 2; do rcli -p $((BASE + 9 + k)) --raw role 2>/dev/null | head -1; done | grep -c '^master$' || true; }
front_down() { [ "$(front_state "$1")" = DOWN ]; }
front_state() { curl -fsS "http://127.0.0.1:$((BASE + 1))/;csv" | awk -F, -v s="$1" '$1=="quiver_fronts" && $2==s {print $18}'; }

acked() { local n; n=$(grep -c '^[SN] ' "$dir/acked.txt" 2>/dev/null) || true; echo "${n:-0}"; }
acked_at_least() { [ "$(acked)" -ge "$1" ]; }
# An open-loop load through HAProxy (scores and renames of its own devices) that has been answered.
start_load() {
  "$load_bin" --port "$lb" --key "$key" --clients "$clients" --devices 800 --requests 10000000 \
    --rename-every 4 --ack "$dir/acked.txt" "$@" >"$dir/load.out" 2>&1 &
  load_pid=$!
  wait_until 20 "answers to the load" acked_at_least 200
}
finish_load() {
  wait "$load_pid" || true
  load_pid=""
  cat "$dir/load.out"
}
failed() { sed -n 's/^requests ok [0-9]*, failed \([0-9]*\),.*/\1/p' "$dir/load.out"; }
window() { sed -n 's/.*: window \([0-9.e-]*\) s$/\1/p' "$dir/load.out" | grep . || echo 0; }
expect_nothing_lost() {
  grep -q "scores lost 0, names lost 0" "$dir/load.out" || fail "an acknowledged write is missing"
}
# One line for the record: what was acknowledged, what the store has, how long requests failed.
report() {
  local f; f=$(sed -n 's/^scores acknowledged \([0-9]*\), found \([0-9]*\); names acknowledged \([0-9]*\), found \([0-9]*\);.*/scores acknowledged \1 found \2, names acknowledged \3 found \4/p' "$dir/load.out")
  local slowest; slowest=$(sed -n 's/^requests ok .*, max \([0-9.]*\) ms.*/\1/p' "$dir/load.out")
  echo "RESULT $1: $f, failed requests $(failed), error window $(window) s, slowest answer $slowest ms"
}

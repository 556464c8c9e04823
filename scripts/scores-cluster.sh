#!/usr/bin/env bash
# The score service's deployment on one machine, on loopback ports: HAProxy in front of N service
# fronts, a Redis primary with one replica, and three Sentinels, all from the files in deploy/.
#
#   scores-cluster.sh up [--fronts N] [--dir DIR] [--base-port P]   start what is not running
#   scores-cluster.sh status [--dir DIR]                            every process, role and check
#   scores-cluster.sh down [--dir DIR] [--purge]                    stop it all (--purge: and its data)
#
# `up` on a running cluster starts only what is missing: a Redis node that was killed comes back as a
# replica of the primary Sentinel names (so a killed primary rejoins as a replica of the new one).
# Ports: HAProxy BASE, its statistics page BASE+1, Redis BASE+10.., Sentinels BASE+20.., fronts
# BASE+30..; BASE is picked at random among free ones unless given. Environment: QUIVER_CLUSTER_DIR
# (default --dir: $TMPDIR/quiver-cluster-UID), QUIVER_SCORES_BIN (default
# build/tools/scoreservice/quiver-scores), QUIVER_CLUSTER_SETTINGS (the hash key's settings file,
# default assets/settings.json), QUIVER_CLUSTER_DOWN_AFTER_MS (Sentinel, default 1000), and the
# fronts' own QUIVER_SCORES_* settings.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deploy=$root/deploy

usage() { sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit "${1:-2}"; }
cmd=${1:-}
[ -n "$cmd" ] || usage
shift
fronts="" dir=${QUIVER_CLUSTER_DIR:-${TMPDIR:-/tmp}/quiver-cluster-$(id -u)} base="" purge=0
while [ $# -gt 0 ]; do
  case $1 in
    --fronts) fronts=$2; shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    --base-port) base=$2; shift 2 ;;
    --purge) purge=1; shift ;;
    -h|--help) usage 0 ;;
    *) echo "scores-cluster: unknown option $1" >&2; usage ;;
  esac
done
if [ -n "$fronts" ] && ! [[ $fronts =~ ^[0-9]+$ && $fronts -ge 1 && $fronts -le 16 ]]; then
  echo "scores-cluster: --fronts takes 1 to 16" >&2; exit 2
fi
scores_bin=${QUIVER_SCORES_BIN:-$root/build/tools/scoreservice/quiver-scores}
settings=${QUIVER_CLUSTER_SETTINGS:-$root/assets/settings.json}
down_after=${QUIVER_CLUSTER_DOWN_AFTER_MS:-1000}
master=quiver

# --- processes: each started in its own session, its pid and log kept in the cluster's folder ---
# Alive and not a zombie waiting to be reaped (whoever adopted it may reap late).
running() { kill -0 "$1" 2>/dev/null && [ "$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)" != Z ]; }
pidof_() { cat "$dir/$1.pid" 2>/dev/null || true; }
alive() {
  local pid; pid=$(pidof_ "$1")
  [ -n "$pid" ] && running "$pid" && [[ $(readlink "/proc/$pid/exe" 2>/dev/null) =~ (redis|haproxy|quiver-scores) ]]
}
launch() {
  local name=$1; shift
  : >>"$dir/$name.log"
  setsid "$@" >>"$dir/$name.log" 2>&1 </dev/null &
  echo $! >"$dir/$name.pid"
}
stop_() {
  local name=$1 pid
  alive "$name" || { rm -f "$dir/$name.pid"; return 0; }
  pid=$(pidof_ "$name")
  kill -TERM "$pid" 2>/dev/null || true
  kill -CONT "$pid" 2>/dev/null || true # a stopped process acts on the signal once it runs
  for _ in $(seq 100); do running "$pid" || break; sleep 0.05; done
  running "$pid" && kill -KILL "$pid" 2>/dev/null || true
  rm -f "$dir/$name.pid"
}
# Polls a command until it succeeds, giving up early when the process it waits on has ended:
# wait_for PROCESS SECONDS WHAT command...
wait_for() {
  local name=$1 tries=$(($2 * 20)) what=$3; shift 3
  local gone=0
  for _ in $(seq "$tries"); do
    "$@" >/dev/null 2>&1 && return 0
    # Just launched, it may not have become the program yet (or written its pid file, on a busy
    # machine): only a process missing for a whole second gives up early.
    if running "$(pidof_ "$name")"; then gone=0; else gone=$((gone + 1)); fi
    [ "$gone" -ge 20 ] && break
    sleep 0.05
  done
  echo "scores-cluster: gave up waiting for $what; the end of $dir/$name.log:" >&2
  tail -5 "$dir/$name.log" >&2
  return 1
}

# --- ports ---
ports_free() {
  python3 - "$1" <<'EOF'
import socket, sys
b = int(sys.argv[1])
for p in [b, b + 1] + list(range(b + 10, b + 12)) + list(range(b + 20, b + 23)) + list(range(b + 30, b + 46)):
    s = socket.socket()
    try:
        s.bind(("127.0.0.1", p))
    except OSError:
        sys.exit(1)
    finally:
        s.close()
EOF
}
load_env() {
  [ -f "$dir/cluster.env" ] || return 1
  # shellcheck disable=SC1091
  . "$dir/cluster.env"
  lb=$BASE stats=$((BASE + 1))
  redis_port() { echo $((BASE + 9 + $1)); }
  sentinel_port() { echo $((BASE + 19 + $1)); }
  front_port() { echo $((BASE + 29 + $1)); }
}
sentinels() { local s=(); for k in 1 2 3; do s+=("127.0.0.1:$(sentinel_port $k)"); done; (IFS=,; echo "${s[*]}"); }
# The primary's port as a running Sentinel sees it ("" when none answers).
primary_port() {
  local k out
  for k in 1 2 3; do
    alive "sentinel-$k" || continue
    out=$(rcli -p "$(sentinel_port $k)" --raw sentinel get-master-addr-by-name "$master" 2>/dev/null | sed -n 2p)
    [ -n "$out" ] && { echo "$out"; return 0; }
  done
  echo ""
}
# A stopped (SIGSTOP) node never answers: every question to Redis has a time limit.
rcli() { timeout 2 redis-cli "$@"; }
role_of() { rcli -p "$1" --raw role 2>/dev/null | head -1; }

# --- packages: the project's setup list has HAProxy, Redis and Sentinel ---
need_packages() {
  command -v haproxy >/dev/null && command -v redis-server >/dev/null && command -v redis-sentinel >/dev/null &&
    command -v redis-cli >/dev/null && return 0
  "$root/scripts/setup.sh"
}

render() { # render TEMPLATE OUT key=value...
  local in=$1 out=$2; shift 2
  local args=()
  for kv in "$@"; do args+=(-e "s|@${kv%%=*}@|${kv#*=}|g"); done
  sed "${args[@]}" "$in" >"$out"
}

start_redis() {
  local k=$1 port primary
  port=$(redis_port "$k")
  mkdir -p "$dir/redis-$k"
  primary=$(primary_port)
  [ -n "$primary" ] || { [ "$k" = 1 ] && primary=$port || primary=$(redis_port 1); }
  if [ "$primary" = "$port" ]; then
    render "$deploy/redis/primary.conf" "$dir/redis-$k/redis.conf" CONF_DIR="$deploy/redis" BIND=127.0.0.1 \
      PORT="$port" DIR="$dir/redis-$k"
  else
    render "$deploy/redis/replica.conf" "$dir/redis-$k/redis.conf" CONF_DIR="$deploy/redis" BIND=127.0.0.1 \
      PORT="$port" DIR="$dir/redis-$k" PRIMARY_HOST=127.0.0.1 PRIMARY_PORT="$primary" ANNOUNCE_IP=127.0.0.1
  fi
  launch "redis-$k" redis-server "$dir/redis-$k/redis.conf"
  wait_for "redis-$k" 20 "redis-$k on port $port" redis_answers "$port"
}
# Every running replica has its link to the primary up (writes wait for one).
replicas_synced() {
  local k info
  for k in 1 2; do
    alive "redis-$k" || continue
    info=$(rcli -p "$(redis_port "$k")" info replication | tr -d '\r')
    grep -qx role:slave <<<"$info" && ! grep -qx master_link_status:up <<<"$info" && return 1
  done
  return 0
}
redis_answers() { [[ $(rcli -p "$1" ping 2>&1) =~ PONG|LOADING ]]; }

start_sentinel() {
  local k=$1 port
  port=$(sentinel_port "$k")
  mkdir -p "$dir/sentinel-$k"
  # Sentinel keeps what it learned in its file: only a new one starts from the template.
  [ -f "$dir/sentinel-$k/sentinel.conf" ] ||
    render "$deploy/sentinel/sentinel.conf" "$dir/sentinel-$k/sentinel.conf" BIND=127.0.0.1 PORT="$port" \
      DIR="$dir/sentinel-$k" ANNOUNCE_IP=127.0.0.1 PRIMARY_HOST=127.0.0.1 PRIMARY_PORT="$(redis_port 1)" \
      DOWN_AFTER_MS="$down_after"
  launch "sentinel-$k" redis-sentinel "$dir/sentinel-$k/sentinel.conf"
  wait_for "sentinel-$k" 20 "sentinel-$k on port $port" redis_answers "$port"
}

# Each front finds the primary through the Sentinels, acknowledges a write once a replica has it,
# and believes X-Forwarded-For from HAProxy only. Other settings (rate limits, log level) come from
# the environment: QUIVER_SCORES_ADDRESS_RATE=0, QUIVER_SCORES_LOG_LEVEL=info...
front_args() {
  printf '%s\n' --bind 127.0.0.1 --port "$(front_port "$1")" --settings "$settings" \
    --redis-sentinel "$(sentinels)" --redis-master "$master" --redis-min-replicas 1 --trusted-proxy 127.0.0.1
}
start_front() {
  local i=$1 args
  mapfile -t args < <(front_args "$i")
  : >"$dir/front-$i.log"
  launch "front-$i" "$scores_bin" "${args[@]}"
  wait_for "front-$i" 20 "front-$i" grep -q "listening" "$dir/front-$i.log"
}

haproxy_env() { export QUIVER_LB_BIND=127.0.0.1:$lb QUIVER_LB_STATS_BIND=127.0.0.1:$stats; }
write_fronts_cfg() {
  {
    echo "# Written by scores-cluster.sh: the $FRONTS fronts of this cluster (deploy/haproxy/fronts.cfg shows the form)."
    echo "backend quiver_fronts"
    for i in $(seq "$FRONTS"); do echo "    server front$i 127.0.0.1:$(front_port "$i")"; done
  } >"$dir/haproxy-fronts.cfg.new"
  if cmp -s "$dir/haproxy-fronts.cfg.new" "$dir/haproxy-fronts.cfg"; then
    rm "$dir/haproxy-fronts.cfg.new"; return 1
  fi
  mv "$dir/haproxy-fronts.cfg.new" "$dir/haproxy-fronts.cfg"
}
start_haproxy() {
  haproxy_env
  local cfg=(-f "$deploy/haproxy/haproxy.cfg" -f "$dir/haproxy-fronts.cfg")
  haproxy -c -q "${cfg[@]}" || { echo "scores-cluster: HAProxy refuses its configuration" >&2; return 1; }
  launch haproxy haproxy -db "${cfg[@]}"
  wait_for haproxy 20 "HAProxy on port $lb" curl -sS -o /dev/null "http://127.0.0.1:$stats/"
}

stats_csv() { curl -fsS "http://127.0.0.1:$stats/;csv" 2>/dev/null; }
# Every front is UP in HAProxy's checks (field 18 of the statistics is the server's state).
fronts_up() {
  [ "$(stats_csv | awk -F, '$1=="quiver_fronts" && $2 ~ /^front/ && $18=="UP"' | wc -l)" = "$FRONTS" ]
}

cmd_up() {
  need_packages
  [ -x "$scores_bin" ] || { echo "scores-cluster: no $scores_bin (cmake --build build --target quiver-scores)" >&2; exit 1; }
  mkdir -p "$dir"
  if ! load_env; then
    if [ -z "$base" ]; then
      for _ in $(seq 50); do
        base=$((20000 + (RANDOM % 120) * 100))
        ports_free "$base" && break
        base=""
      done
      [ -n "$base" ] || { echo "scores-cluster: no free port range found" >&2; exit 1; }
    elif ! ports_free "$base"; then
      echo "scores-cluster: a port from $base on is taken" >&2; exit 1
    fi
    echo "BASE=$base" >"$dir/cluster.env"
    echo "FRONTS=${fronts:-2}" >>"$dir/cluster.env"
    load_env
  elif [ -n "$fronts" ] && [ "$fronts" != "$FRONTS" ]; then
    sed -i "s/^FRONTS=.*/FRONTS=$fronts/" "$dir/cluster.env"
    load_env
  fi
  for k in 1 2; do alive "redis-$k" || start_redis "$k"; done
  wait_for redis-1 20 "the replica to sync" replicas_synced
  for k in 1 2 3; do alive "sentinel-$k" || start_sentinel "$k"; done
  if write_fronts_cfg; then stop_ haproxy; fi
  alive haproxy || start_haproxy
  for i in $(seq 16); do
    if [ "$i" -le "$FRONTS" ]; then alive "front-$i" || start_front "$i"; else stop_ "front-$i"; fi
  done
  wait_for haproxy 20 "HAProxy to see every front up" fronts_up
  echo "scores-cluster: up in $dir: http://127.0.0.1:$lb (statistics http://127.0.0.1:$stats/), $FRONTS fronts"
}

cmd_status() {
  load_env || { echo "scores-cluster: no cluster in $dir"; exit 3; }
  local bad=0 state p
  line() { printf '%-11s %-16s %-8s %s\n' "$@"; }
  show() { # name port detail
    if alive "$1"; then state=running; else state=stopped; bad=1; fi
    line "$1" "127.0.0.1:$2" "$state" "$3"
  }
  local csv; csv=$(stats_csv || true)
  show haproxy "$lb" "statistics http://127.0.0.1:$stats/"
  for i in $(seq "$FRONTS"); do
    show "front-$i" "$(front_port "$i")" "balancer: $(echo "$csv" | awk -F, -v s="front$i" '$1=="quiver_fronts" && $2==s {print $18}')"
  done
  for k in 1 2; do
    p=$(redis_port "$k")
    local info; info=$(rcli -p "$p" info replication 2>/dev/null | tr -d '\r' | grep -E '^(role|master_port|master_link_status|connected_slaves):' | tr '\n' ' ' || true)
    show "redis-$k" "$p" "$info"
  done
  for k in 1 2 3; do show "sentinel-$k" "$(sentinel_port "$k")" "primary $(alive "sentinel-$k" && rcli -p "$(sentinel_port "$k")" --raw sentinel get-master-addr-by-name "$master" 2>/dev/null | tr '\n' ' ')"; done
  return $((bad * 3))
}

cmd_down() {
  if load_env; then
    stop_ haproxy
    for i in $(seq 16); do stop_ "front-$i"; done
    for k in 1 2 3; do stop_ "sentinel-$k"; done
    for k in 1 2; do stop_ "redis-$k"; done
  fi
  if [ "$purge" = 1 ]; then rm -rf "$dir"; fi
  echo "scores-cluster: down"
}

case $cmd in
  up) cmd_up ;;
  status) cmd_status ;;
  down) cmd_down ;;
  *) usage ;;
esac

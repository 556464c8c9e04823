#!/usr/bin/env bash
# Load test of the score service on loopback: 20,000 userscore requests from 16 concurrent clients
# (bounded in count and time, stops by itself), then a kill in the middle of a second load and a
# restart that must keep every acknowledged score. Usage: scores-load.sh [sqlite|redis] [requests]
set -euo pipefail
cd "$(dirname "$0")/.."
backend=${1:-sqlite}
requests=${2:-20000}
./scripts/build.sh build -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" -- quiver-scores quiver-scores-load
bin=build/tools/scoreservice
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
key=$(python3 -c 'import json,sys; print(json.load(open("assets/settings.json"))["cipher"]["hashKey"])')

extra=()
if [ "$backend" = redis ]; then
  rport=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  redis-server --port "$rport" --bind 127.0.0.1 --save "" --appendonly yes --appendfsync always \
    --dir "$work" --daemonize no > "$work/redis.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do redis-cli -p "$rport" ping >/dev/null 2>&1 && break; sleep 0.05; done
  extra=(--backend redis --redis-port "$rport")
fi

start_service() {
  "$bin/quiver-scores" --port 0 --db "$work/scores.sqlite3" "${extra[@]}" > "$work/service.out" 2>&1 &
  service=$!
  pids+=($service)
  for _ in $(seq 100); do grep -q listening "$work/service.out" 2>/dev/null && break; sleep 0.05; done
  port=$(grep -o '127.0.0.1:[0-9]*' "$work/service.out" | cut -d: -f2)
}

echo "== $requests userscore requests, 16 clients, $backend"
start_service
"$bin/quiver-scores-load" --port "$port" --key "$key" --requests "$requests" --clients 16 --seconds 120

echo "== kill -9 in the middle of a load, restart, check every acknowledged score"
"$bin/quiver-scores-load" --port "$port" --key "$key" --requests "$requests" --clients 16 --seconds 60 \
  --ack "$work/acked.txt" > "$work/load2.out" 2>&1 &
loader=$!
pids+=($loader)
sleep 0.5
kill -9 "$service"
wait "$loader" || true
echo "acknowledged before the kill: $(wc -l < "$work/acked.txt")"
start_service
"$bin/quiver-scores-load" --port "$port" --key "$key" --verify-only --ack "$work/acked.txt"

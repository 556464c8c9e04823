#!/usr/bin/env bash
# SIGTERM to one front under load: it finishes what it has and stops within 5 s; no request fails.
. "$(dirname "$0")/lib.sh"
cluster_up --fronts 2
start_load --rate 400 --seconds 6
pid=$(pid_of front-1)
kill -TERM "$pid"
gone() { ! kill -0 "$pid" 2>/dev/null || [ "$(cut -d" " -f3 "/proc/$pid/stat" 2>/dev/null)" = Z ]; }
wait_until 5 "exit of the stopped front" gone
grep -q "stopped" "$dir/front-1.log" || fail "the front did not stop cleanly"
n=$(acked)
finish_load
[ "$(acked)" -ge $((n + 200)) ] || fail "no answers after the front stopped"
[ "$(failed)" = 0 ] || fail "$(failed) requests failed"
expect_nothing_lost
report "front SIGTERM"

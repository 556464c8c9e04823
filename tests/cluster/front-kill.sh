#!/usr/bin/env bash
# kill -9 of one front under load: HAProxy routes around it; the only requests that fail are those
# that were in flight on it (each client has at most one request out).
. "$(dirname "$0")/lib.sh"
cluster_up --fronts 2
start_load --rate 400 --seconds 6
kill -9 "$(pid_of front-1)"
wait_until 10 "front1 marked down" front_down front1
n=$(acked)
finish_load
[ "$(acked)" -ge $((n + 200)) ] || fail "no answers after the front was killed"
[ "$(failed)" -le "$clients" ] || fail "$(failed) requests failed: more than were in flight"
expect_nothing_lost
report "front kill -9"

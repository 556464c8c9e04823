#!/usr/bin/env bash
# The primary cut off (stopped with SIGSTOP) under load, then back: Sentinel promotes the replica,
# the old primary rejoins as its replica (one primary, never two), and no acknowledged write is lost.
# Sentinel turns a returning primary into a replica about 8 s after it is back; until then the new
# primary has no replica and refuses writes, so the load runs long enough to see writes again.
. "$(dirname "$0")/lib.sh"
cluster_up --fronts 2
start_load --rate 400 --seconds 20
old=$(primary_port)
pid=$(pid_of "$(node_at "$old")")
kill -STOP "$pid"
wait_until 20 "promotion of the replica" promoted_from "$old"
new=$(primary_port)
kill -CONT "$pid"
wait_until 20 "old primary replicating the new one" replica_of "$old" "$new"
[ "$(masters)" = 1 ] || fail "two primaries after the heal"
n=$(acked)
wait_until 20 "answers after the heal" acked_at_least $((n + 200))
finish_load
expect_nothing_lost
report "primary partition"

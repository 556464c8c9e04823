#!/usr/bin/env bash
# kill -9 of the Redis primary under load through HAProxy: Sentinel promotes the replica, the old
# primary is started again and replicates the new one (until then the new primary has no replica
# and refuses writes), the fronts follow, and every acknowledged score and name is in the store.
. "$(dirname "$0")/lib.sh"
cluster_up --fronts 2
start_load --rate 400 --seconds 10
old=$(primary_port)
kill -9 "$(pid_of "$(node_at "$old")")"
wait_until 20 "promotion of the replica" promoted_from "$old"
new=$(primary_port)
cluster up
wait_until 20 "old primary replicating the new one" replica_of "$old" "$new"
n=$(acked)
wait_until 20 "answers after the failover" acked_at_least $((n + 200))
finish_load
[ "$(masters)" = 1 ] || fail "two primaries"
expect_nothing_lost
report "primary kill -9"

#!/usr/bin/env bash
# The files of deploy/ that the one-machine cluster does not run as they stand: HAProxy accepts the
# shipped haproxy.cfg with fronts.cfg, and quiver-scores accepts every setting of scores.env (it
# gets as far as asking the Sentinels, which are not there: exit 1, not a usage error's 2).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

QUIVER_LB_BIND=127.0.0.1:1 QUIVER_LB_STATS_BIND=127.0.0.1:2 QUIVER_FRONT1=127.0.0.1:3 \
  QUIVER_FRONT2=127.0.0.1:4 QUIVER_FRONT3=127.0.0.1:5 \
  haproxy -c -q -f "$root/deploy/haproxy/haproxy.cfg" -f "$root/deploy/haproxy/fronts.cfg" || fail "haproxy.cfg"

env_file=$(mktemp)
trap 'rm -f "$env_file"' EXIT
sed -e 's/@[A-Z0-9_]*@/127.0.0.1/g' "$root/deploy/systemd/scores.env" >"$env_file"
set +e
out=$(set -a; . "$env_file"; set +a
      timeout 20 "$build/tools/scoreservice/quiver-scores" --port 0 --settings "$root/assets/settings.json" 2>&1)
rc=$?
set -e
[ "$rc" = 1 ] && grep -q "sentinel" <<<"$out" || fail "scores.env (exit $rc): $out"
grep -q '^ExecStart=/usr/bin/quiver-scores --port %i --settings' "$root/deploy/systemd/quiver-scores@.service" ||
  fail "the unit's command line changed: check it against scores.env"
echo "deploy files accepted"

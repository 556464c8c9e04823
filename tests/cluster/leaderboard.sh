#!/usr/bin/env bash
# The game pointed at the cluster's HAProxy (scoreService.baseUrl and probeUrl in a settings file):
# the connectivity probe says online, and the leaderboard screen shows the board with the player's
# own row (its best score lands in the game's preferences) and another player's.
. "$(dirname "$0")/lib.sh"
cluster_up --fronts 2
game=$dir/game
mkdir -p "$game"
device=0123456789abcdef0123456789abcdef
echo -n "$device" >"$game/device-id"
python3 - "$root/assets/settings.json" "$dir/settings.json" "http://127.0.0.1:$lb" <<'PY'
import json, sys
s = json.load(open(sys.argv[1]))
s["scoreService"]["baseUrl"] = sys.argv[3]
s["scoreService"]["probeUrl"] = sys.argv[3] + "/health"
json.dump(s, open(sys.argv[2], "w"))
PY
submit() { # device score name
  local hash; hash=$(python3 -c 'import hashlib,sys; print(hashlib.md5((sys.argv[1]+sys.argv[2]).encode()).hexdigest())' "$key" "$2")
  curl -fsS "http://127.0.0.1:$lb/api/services/userscore?deviceid=$1&gameid=33&score=$2&name=$3&modeid=35&hash=$hash" >/dev/null
}
submit "$device" 40 Archer
submit fedcba9876543210fedcba9876543210 70 Rival

run() { (cd "$root" && timeout 60 "$build/quiver" --headless --realtime --settings "$dir/settings.json" --data-dir "$game" "$@" 2>&1); }
out=$(run --seconds 2)
grep -q "Connection True" <<<"$out" || fail "the probe through HAProxy did not find the service: $out"

out=$(run --scene "$root/tests/online/fixtures/Leaderboard.json" --seconds 2)
grep -q "Leaderboard: Loading data..." <<<"$out" || fail "no leaderboard: $out"
grep -q "http://127.0.0.1:$lb/api/services/userscore?deviceid=$device" <<<"$out" || fail "not asked of HAProxy: $out"
! grep -q "Data error!" <<<"$out" || fail "the board did not load: $out"
grep -q "^RESULT " <<<"$out" || fail "the run did not end well: $out"
# The game keeps the own row's best score (stored enciphered) once it has read the board.
best=$(python3 -c 'import sqlite3,sys; print(len(sqlite3.connect(sys.argv[1]).execute("select key from prefs where key=?", ("BEST_SCORE",)).fetchall()))' "$game/prefs.sqlite3")
[ "$best" = 1 ] || fail "the game kept no best score from the board"
# The board as the game got it: both players, best first, the own row marked.
board=$(curl -fsS "http://127.0.0.1:$lb/api/services/topscore?deviceid=$device&gameid=33&score=0&name=&modeid=35&hash=$(python3 -c 'import hashlib,sys; print(hashlib.md5((sys.argv[1]+"0").encode()).hexdigest())' "$key")")
python3 - "$board" <<'PY' || fail "board: $board"
import json, sys
rows = json.loads(sys.argv[1])["data"]
assert [(r["name"], r["score"], r["me"]) for r in rows] == [("Rival", 70, False), ("Archer", 40, True)], rows
PY
echo "RESULT leaderboard through HAProxy: shown, 2 rows"

#!/bin/sh
# package_test.sh BUILD_DIR: builds the Debian packages with CPack, has lintian judge them (no
# errors), installs both into a throwaway root with their maintainer scripts (the service user, the
# conffiles), checks the unit with systemd-analyze and runs the installed game and service from it.
set -eu
build=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quiver-package.XXXXXX")
service=
cleanup() {
  [ -z "$service" ] || kill "$service" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "package test: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
game=$(ls "$work"/out/quiver_*.deb)
scores=$(ls "$work"/out/quiver-scores_*.deb)

for deb in "$game" "$scores"; do
  lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.out" 2>&1 || {
    cat "$work/lintian.out"; fail "lintian reports errors on $(basename "$deb")"; }
  echo "lintian $(basename "$deb"):"; sed 's/^/  /' "$work/lintian.out"
done
dpkg-deb -f "$game" Depends | grep -q 'libsdl2' || fail "the game's dependencies lack the SDL libraries"
dpkg-deb -f "$scores" Depends | grep -q 'libsqlite3' || fail "the service's dependencies lack SQLite"

root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/etc"
touch "$root/var/lib/dpkg/status" "$root/etc/passwd" "$root/etc/group" "$root/etc/shadow" "$root/etc/gshadow"
# The libraries are the host's: dependencies are not installed into the throwaway root.
dpkg --root="$root" --force-script-chrootless --force-depends --log="$work/dpkg.log" -i "$game" "$scores" \
  >"$work/dpkg.out" 2>&1 || { cat "$work/dpkg.out"; fail "dpkg -i failed"; }
grep -q '^quiver-scores:' "$root/etc/passwd" || fail "no service user in the root's /etc/passwd"
for f in /etc/quiver-scores/scores.env /etc/quiver-scores/settings.json; do
  dpkg-query --root="$root" -W -f='${Conffiles}\n' quiver-scores | grep -q " $f " || fail "$f is not a conffile"
done
[ "$(stat -c %a "$root/etc/quiver-scores/settings.json")" = 600 ] || fail "the service's settings are readable by others"
# Verified among the host's units, its program and manual page those of the throwaway root.
for unit in quiver-scores quiver-verify; do
  sed "s|/usr/bin/$unit|$root/usr/bin/$unit|" "$root/usr/lib/systemd/system/$unit.service" >"$work/$unit.service"
  MANPATH="$root/usr/share/man" systemd-analyze verify "$work/$unit.service" >"$work/verify.out" 2>&1 || {
    cat "$work/verify.out"; fail "systemd-analyze verify $unit.service"; }
  echo "systemd-analyze verify $unit.service:"; sed 's/^/  /' "$work/verify.out"
done

mkdir "$work/elsewhere"
cd "$work/elsewhere"
env -u QUIVER_ASSETS SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$root/usr/games/quiver" --headless --frames=5 \
  --data-dir "$work/data" >"$work/game.out" 2>&1 || { cat "$work/game.out"; fail "the installed game failed"; }
grep -q '^RESULT .*"frames":5' "$work/game.out" || { cat "$work/game.out"; fail "no RESULT from the installed game"; }

"$root/usr/bin/quiver-scores" --port 0 --db "$work/scores.sqlite3" --settings "$root/etc/quiver-scores/settings.json" \
  >"$work/service.out" 2>&1 &
service=$!
port=
for _ in $(seq 100); do
  port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/service.out")
  [ -n "$port" ] && break
  kill -0 "$service" 2>/dev/null || break
  sleep 0.1
done
[ -n "$port" ] || { cat "$work/service.out"; fail "the installed service did not start"; }
curl -sf --max-time 5 "http://127.0.0.1:$port/health" >/dev/null || fail "the installed service does not answer"
kill "$service"
wait "$service" || true
service=
echo "package test: passed"

#!/bin/sh
# install_test.sh BUILD_DIR: installs the build into a fresh prefix and runs the installed game from
# another folder without QUIVER_ASSETS; it must win level 1 from the installed assets and fail once
# a file is removed from them. Also validates the desktop entry, AppStream data and manual pages.
set -eu
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/quiver-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "install failed"; }
for f in bin/quiver bin/quiver-solve bin/quiver-scores bin/quiver-verify share/quiver/assets/build.json \
         share/applications/org.quivergame.Quiver.desktop share/metainfo/org.quivergame.Quiver.metainfo.xml \
         share/icons/hicolor/48x48/apps/org.quivergame.Quiver.png share/icons/hicolor/256x256/apps/org.quivergame.Quiver.png \
         share/man/man6/quiver.6.gz share/man/man1/quiver-solve.1.gz share/man/man1/quiver-scores.1.gz share/man/man1/quiver-verify.1.gz \
         share/doc/quiver/copyright lib/systemd/system/quiver-scores.service lib/systemd/system/quiver-verify.service etc/quiver-scores/scores.env; do
  [ -e "$prefix/$f" ] || fail "missing $f"
done
[ ! -e "$prefix/share/quiver/assets/icons" ] || fail "the icons are installed with the game's assets"

mkdir "$work/elsewhere"
cd "$work/elsewhere"
run() {
  env -u QUIVER_ASSETS SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$prefix/bin/quiver" --headless \
    --data-dir "$work/data$1" --scene 1 --input "$prefix/share/quiver/assets/solutions/Level1.json" --seconds 12 \
    >"$work/run$1.out" 2>&1
}
run 1 || { cat "$work/run1.out"; fail "the installed game did not run"; }
grep -q '^RESULT .*"gamewin":true' "$work/run1.out" || { cat "$work/run1.out"; fail "level 1 was not won"; }

# Without a scene file of its own copy the installed game stops: it read that copy, not the source's.
rm "$prefix/share/quiver/assets/scenes/Level1.json"
status=0
run 2 || status=$?
[ "$status" -eq 2 ] || { cat "$work/run2.out"; fail "exit $status without the installed Level1.json, expected 2"; }
grep -q "$prefix/share/quiver/assets/scenes" "$work/run2.out" || { cat "$work/run2.out"; fail "the error does not name the installed copy"; }

desktop-file-validate "$prefix/share/applications/org.quivergame.Quiver.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$prefix/share/metainfo/org.quivergame.Quiver.metainfo.xml" || fail "AppStream data"
for page in man6/quiver.6 man1/quiver-solve.1 man1/quiver-scores.1 man1/quiver-verify.1; do
  text=$(MANWIDTH=100 man -l "$prefix/share/man/$page.gz" 2>"$work/man.err") || { cat "$work/man.err"; fail "man -l $page"; }
  [ ! -s "$work/man.err" ] || { cat "$work/man.err"; fail "warnings from man -l $page"; }
  exe=$(basename "$page" | sed 's/\.[0-9]$//')
  # Every flag of the program's --help is on its page, and so are the exit statuses.
  for flag in $("$prefix/bin/$exe" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    printf '%s' "$text" | grep -q -- "$flag" || fail "$page does not mention $flag"
  done
  printf '%s' "$text" | grep -q 'EXIT STATUS' || fail "$page has no exit statuses"
done
echo "install test: passed"

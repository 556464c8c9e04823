#!/usr/bin/env bash
# Installs what is missing, builds and plays: a window when there is a display, otherwise a
# headless demo (from the first scene through the main menu into level 1, played by its scripted
# solution) that stops by itself. Extra arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh build -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" -- quiver quiver-scores
# The score service beside the game, on loopback; it stops when the game (this process, after exec) ends.
scores_port=${QUIVER_SCORES_PORT:-8765}
export QUIVER_SETTING_scoreService__baseUrl="http://127.0.0.1:$scores_port"
export QUIVER_SETTING_scoreService__probeUrl="http://127.0.0.1:$scores_port/health"
./build/tools/scoreservice/quiver-scores --port "$scores_port" --stop-with $$ \
  ${QUIVER_SCORES_ARGS:-} > "${TMPDIR:-/tmp}/quiver-scores.log" 2>&1 &
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/quiver "$@"
else
  echo "No display: running the headless demo (menu, then level 1 with its solution)"
  exec ./build/quiver --headless --input assets/solutions/FromMenu.json --seconds 12 "$@"
fi

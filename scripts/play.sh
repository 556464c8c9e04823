#!/usr/bin/env bash
# Installs what is missing, builds and plays: a window when there is a display, otherwise a
# headless demo (from the first scene through the main menu into level 1, played by its scripted
# solution) that stops by itself. Extra arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh build -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" -- quiver
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/quiver "$@"
else
  echo "No display: running the headless demo (menu, then level 1 with its solution)"
  exec ./build/quiver --headless --input assets/solutions/FromMenu.json --seconds 8 "$@"
fi

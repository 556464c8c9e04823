#!/usr/bin/env bash
# Installs what is missing, builds and plays: a window when there is a display, otherwise a
# headless demo that stops by itself. Extra arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -- quiver
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/quiver "$@"
else
  echo "No display: running the headless demo"
  exec ./build/quiver --headless --seconds 10 "$@"
fi

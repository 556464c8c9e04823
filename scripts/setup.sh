#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
set -euo pipefail
# Several builds may set up at once: one apt run at a time.
exec 9>"${TMPDIR:-/tmp}/quiver-setup.lock"
flock 9
pkgs=(build-essential cmake pkg-config git
      libbox2d-dev libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev
      libtweeny-dev nlohmann-json3-dev libcurl4-openssl-dev libssl-dev libsqlite3-dev
      libcpp-httplib-dev libgtest-dev libgmock-dev libbenchmark-dev fonts-dejavu-core
      clang libclang-rt-14-dev
      libhiredis-dev redis-server redis-sentinel redis-tools libboost-dev libcli11-dev
      haproxy curl python3 dpkg-dev lintian appstream desktop-file-utils man-db systemd chromium)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi

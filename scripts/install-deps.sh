#!/usr/bin/env bash
# Installs, with apt-get, whatever the build, the tests and the program need and the machine lacks.
# Idempotent: when everything is present it does nothing and touches no package list. Names are
# real packages, not virtual ones (a virtual name never shows as installed, so it would be
# "installed" again on every run).
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang clang-format
  qt6-base-dev qt6-svg-dev qt6-base-dev-tools
  libhidapi-dev libudev-dev
  libjsoncpp-dev libcurl4-openssl-dev
  libx11-dev libxtst-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool imagemagick xauth
  ccache libxi-dev
  dbus at-spi2-core python3-pyatspi
  fonts-noto-cjk fonts-dejavu-core
  weston qt6-wayland python3-xlib
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
    echo "install-deps: missing packages (${missing[*]}) and not root; install them and run again" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

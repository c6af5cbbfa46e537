#!/usr/bin/env bash
# Starts the program on emulated devices; until the window program exists, lists them with kestrunectl.
set -euo pipefail
build=${1:-build}
simulate=${2:-keyboard,mouse,mousepad,headset}
if [ -x "$build/kestrune" ]; then
  exec "$build/kestrune" --simulate "$simulate"
fi
exec "$build/kestrunectl" --simulate "keyboard,mouse,headset" list

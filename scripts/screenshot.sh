#!/usr/bin/env bash
# Builds the program and saves a picture of the clock window, settings strip open,
# on a virtual display: screenshots/settings-strip.png.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target orlix_strip_window

mkdir -p screenshots
output="$PWD/screenshots/settings-strip.png"

# A throw-away home, so the window's state files never touch the user's own.
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

HOME="$home" xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
    ./build/tests/app/orlix_strip_window "$output"
echo "$output"

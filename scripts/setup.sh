#!/usr/bin/env bash
# Installs everything Orlix needs to build, run and test on Debian 12.
# Idempotent: installs only what is missing, and says nothing when all is there.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git patch
    juce-modules-source juce-tools
    libasound2-dev libjack-jackd2-dev libfreetype-dev libpng-dev libjpeg62-turbo-dev zlib1g-dev
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxrender-dev libxcomposite-dev
    libgtest-dev libbenchmark-dev libltc-dev
    xvfb xauth openbox fluxbox i3-wm xfwm4 icewm dbus-daemon x11-utils xsettingsd jackd2 jack-tools xdotool imagemagick fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# jackd2 asks about realtime priority; answer it before the install.
echo "jackd2 jackd/tweak_rt_limits boolean false" | $sudo debconf-set-selections
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

#!/usr/bin/env bash
# Builds the program and takes pictures of its windows on a virtual display:
#   screenshots/locked-to-artnet.png   the clock locked to Art-Net timecode from 127.0.0.1
#   screenshots/settings-strip.png     the same with the settings strip opened by a click
#   screenshots/preferences-view.png   the preferences window (Ctrl+P) on its View page
#   screenshots/audio-page-jack.png    its Audio page with a JACK client playing LTC as the input
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${ORLIX_ON_VIRTUAL_DISPLAY:-}" ]; then
    bash scripts/setup.sh
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build --target Orlix orlix_artnet_sender orlix_ltc_player
    ORLIX_ON_VIRTUAL_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash "$0"
fi

mkdir -p screenshots

# A throw-away home whose state selects Art-Net on 127.0.0.1.
home="$(mktemp -d)"
pids=()

# Stops what runs, in the order started last first: a JACK server stopped before its
# clients leaves its entry in JACK's shared registry behind.
stop_all() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    pids=()
}
trap 'stop_all; rm -rf "$home"' EXIT
mkdir -p "$home/Documents/VYK/Orlix"
echo '<Config preroll="10" afterroll="10" network="127.0.0.1" inputmode="2"/>' > "$home/Documents/VYK/Orlix/Autosave.vykas"

HOME="$home" ./build/Orlix 2>/dev/null & pids+=($!)
window=$(xdotool search --sync --all --onlyvisible --pid "${pids[0]}" --name '^Orlix$' | head -n 1)

./build/tests/support/orlix_artnet_sender 10 & pids+=($!)
sleep 3
import -window "$window" screenshots/locked-to-artnet.png

# The settings button, below the 24-pixel menu bar.
xdotool mousemove --window "$window" 250 66 click 1
sleep 0.5
import -window "$window" screenshots/settings-strip.png

xdotool windowfocus --sync "$window" key ctrl+p
preferences=$(xdotool search --sync --all --onlyvisible --pid "${pids[0]}" --name '^Preferences$' | head -n 1)
xdotool mousemove --window "$preferences" 50 44 click 1
sleep 0.5
import -window "$preferences" screenshots/preferences-view.png

stop_all

# A JACK server of the script's own with a two-port LTC player, and a home whose device set-up
# opens that player with both its channels on.
export JACK_DEFAULT_SERVER="orlix-screenshot-$$"
rm -rf "$home" && mkdir -p "$home/Documents/VYK/Orlix"
echo '<DEVICESETUP deviceType="JACK" audioOutputDeviceName="" audioInputDeviceName="ltcplayer" audioDeviceRate="48000" audioDeviceBufferSize="1024" audioDeviceInChans="11"/>' \
    > "$home/Documents/VYK/Orlix/audioConfig.vykc"

jackd --no-realtime --name "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 1024 >/dev/null 2>&1 & pids+=($!)
jack_wait --server "$JACK_DEFAULT_SERVER" --wait --timeout 10 >/dev/null
./build/tests/support/orlix_ltc_player "$JACK_DEFAULT_SERVER" ltcplayer 25 10:00:00:00 2 2>/dev/null & pids=("$!" "${pids[@]}")
timeout 10 bash -c "until jack_lsp --server '$JACK_DEFAULT_SERVER' 2>/dev/null | grep -q 'ltcplayer:out2'; do sleep 0.1; done"

HOME="$home" ./build/Orlix 2>/dev/null & pids=("$!" "${pids[@]}")
window=$(xdotool search --sync --all --onlyvisible --pid "${pids[0]}" --name '^Orlix$' | head -n 1)
xdotool windowfocus --sync "$window" key ctrl+p
preferences=$(xdotool search --sync --all --onlyvisible --pid "${pids[0]}" --name '^Preferences$' | head -n 1)
sleep 1.5
import -window "$preferences" screenshots/audio-page-jack.png

ls screenshots/*.png

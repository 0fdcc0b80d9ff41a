#!/usr/bin/env bash
# Installs what is missing, builds everything and runs all tests on a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
# Warnings fail the build of the project's own code; JUCE's sources are compiled without
# warnings (cmake/JuceLibrary.cmake).
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build

# The tests that open windows need a display; xvfb-run gives them one of their own.
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
    ctest --test-dir build --output-on-failure --no-tests=error -j "$(nproc)" "$@"

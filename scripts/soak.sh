#!/usr/bin/env bash
# Plays the whole built-in song in real time (Release build) into a PulseAudio null sink while
# stress-ng keeps every core busy, and counts underruns and gaps in the capture.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/deps.sh" test
build="$here/build-soak"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESPERINE_APP=OFF >/dev/null
ninja -C "$build" sound_server_check
sh "$here/tests/audio/soak_test.sh" "$build/sound_server_check" "${1:-0}"

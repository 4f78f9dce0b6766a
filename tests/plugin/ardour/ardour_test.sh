#!/bin/sh
# A real DAW plays the plug-in: Ardour, without audio hardware, through its Lua session tool,
# loads the Vesperine LV2 instrument on a MIDI track, plays it one note from a script of its own
# and exports two seconds. The export must be silent before the note and sound while it lasts.
# Usage: ardour_test.sh [LV2_PATH]   (without: the plug-in installed where LV2 hosts look)
set -u
here=$(cd "$(dirname "$0")" && pwd)
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
command -v ardour7-lua >/dev/null || fail "ardour7-lua is not installed (Debian's ardour)"
R=$(mktemp -d /tmp/vesperine-ardour.XXXXXX)
trap 'rm -rf "$R"' EXIT
# The note script is found in the scripts folder of Ardour's configuration.
mkdir -p "$R/home/.config/ardour7/scripts" "$R/out"
cp "$here/test_notes.lua" "$R/home/.config/ardour7/scripts/"
if [ $# -gt 0 ]; then export LV2_PATH="$1"; fi
# Ardour 7.3 may abort as it ends, after the export (its heap is damaged then; see
# play_notes.lua): what counts is a complete export, two seconds of 16-bit stereo.
status=0
HOME="$R/home" timeout 300 ardour7-lua "$here/play_notes.lua" "$R/session" "$R/out" >"$R/log" 2>&1 || status=$?
[ "$(wc -c <"$R/out/notes.wav" 2>/dev/null || echo 0)" -eq $((44 + 4 * 88200)) ] ||
    fail "no complete export (ardour7-lua status $status): $(grep -v '^\[' "$R/log" | tail -5)"
[ "$status" -eq 0 ] || echo "ardour7-lua ended with status $status after a complete export: $(tail -1 "$R/log")"

# RMS amplitude (0 to 1) from START for LENGTH seconds.
rms() { sox "$R/out/notes.wav" -n trim "$1" "$2" stat 2>&1 | awk '/^RMS +amplitude/ { print $3 }'; }
before=$(rms 0 0.45)
during=$(rms 0.55 0.4)
echo "RMS before the note $before, during it $during"
awk -v b="$before" -v d="$during" 'BEGIN { exit !(b < 0.001 && d > 0.01) }' ||
    fail "not silent before the note and sounding while it lasts"
echo "PASS"

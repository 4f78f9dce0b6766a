#!/bin/sh
# The plug-in's window under a virtual X server, through the CLAP host: a state that names a
# source with a mistake, a few seconds of the built-in song for the meters, then a screenshot of
# the window compared with tests/plugin/window.png (a tolerance, not exact pixels: fonts and
# OpenGL drivers differ a little, a missing meter or message much more).
# VESPERINE_UPDATE_REFERENCE=1 writes the reference anew.
#   window_test.sh SONGTOOL CLAP_HOST PLUGIN.clap REFERENCE.png
set -eu
songtool=$1 host=$2 plugin=$3 reference=$4
for tool in Xvfb xdotool import compare; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done
dir=$(mktemp -d)
xvfb=
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT

"$songtool" builtin "$dir/builtin.song"
"$songtool" events "$dir/builtin.song" > "$dir/builtin.events"
printf 'patches:\n  - name: lead\n    programs: 0-127\n    osc1: {waveform: wobble, level: 127}\n' \
    > "$dir/broken.yaml"
printf '__dpf_state_begin__\000file\000%s\000__dpf_state_end__\000\376\000' "$dir/broken.yaml" \
    > "$dir/broken.state"

# A free display, which Xvfb writes out once it takes connections; -noreset, or the server
# resets when the check below disconnects, and the host's connection may fall into the reset.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3> "$dir/display" 2> "$dir/xvfb.log" &
xvfb=$!
i=0
until [ -s "$dir/display" ]; do
    i=$((i + 1)); [ $i -lt 100 ] || { echo "FAIL: no X server"; cat "$dir/xvfb.log"; exit 1; }; sleep 0.1
done
export DISPLAY=":$(cat "$dir/display")"
xdotool getdisplaygeometry > /dev/null || { echo "FAIL: no X server at $DISPLAY"; exit 1; }

# Twelve seconds of the song, then the window stays for twelve more.
"$host" "$plugin" "$dir/builtin.events" "$dir/out.raw" 529200 512 \
    --load-state "$dir/broken.state" --window 12 > "$dir/host.log" 2>&1 &
hostpid=$!
window=
i=0
while [ -z "$window" ]; do
    window=$(xdotool search --name '^Vesperine' 2>/dev/null | head -1) || true
    i=$((i + 1)); [ $i -lt 300 ] || { echo "FAIL: no window"; cat "$dir/host.log"; exit 1; }
    sleep 0.1
done
# The render ends when the host's output is complete; the window shows its last meters then.
i=0
until [ "$(wc -c < "$dir/out.raw" 2>/dev/null || echo 0)" -ge $((529200 * 4)) ]; do
    i=$((i + 1)); [ $i -lt 600 ] || { echo "FAIL: the host did not finish its render"; exit 1; }
    sleep 0.1
done
sleep 1  # a few of the window's timer calls
import -window "$window" "$dir/shot.png"
wait "$hostpid" || { echo "FAIL: the host failed"; cat "$dir/host.log"; exit 1; }

if [ "${VESPERINE_UPDATE_REFERENCE:-}" = 1 ]; then
    cp "$dir/shot.png" "$reference"
    echo "wrote $reference"
    exit 0
fi
# Pixels that differ by more than 20% of full scale: at most 200 of the window's 101200, fewer
# than one meter's bar (18 by 30 pixels here) or one line of the message.
differing=$(compare -metric AE -fuzz 20% "$dir/shot.png" "$reference" null: 2>&1) || true
total=$(( 460 * 220 ))
if ! [ "${differing%%.*}" -le 200 ] 2>/dev/null; then
    cp "$dir/shot.png" /tmp/vesperine-plugin-window-fail.png
    echo "FAIL: $differing of $total pixels differ from $reference (shot: /tmp/vesperine-plugin-window-fail.png)"
    exit 1
fi
echo "ok: the window matches its reference ($differing pixels differ)"

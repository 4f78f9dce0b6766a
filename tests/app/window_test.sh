#!/bin/sh
# Drives the program under a virtual X server with a window manager, as a person would: mouse
# clicks and keys through xdotool, screenshots, and a sound server that captures what it plays.
# Usage: window_test.sh VESPERINE MAKE_SHORT_SONG SONGTOOL REFERENCE_DIR
# REFERENCE_DIR holds crops of the two buttons in each of their states (VESPERINE_UPDATE_REFS=1
# writes them anew from this run: look at them before committing) and the leak suppressions for
# a sanitizer build.
# Needs: xvfb xauth x11-utils xdotool openbox imagemagick pulseaudio pulseaudio-utils sox
set -u
APP=$(readlink -f "$1")
MAKE_SHORT_SONG=$(readlink -f "$2")
SONGTOOL=$(readlink -f "$3")
REFS=$(readlink -f "$4")
. "$(dirname "$(readlink -f "$0")")/window_lib.sh"
PLAY_CROP=100x21+10+9
RENDER_CROP=100x21+10+33
BAR_CROP=148x10+119+38
BAR_COLOUR='rgb(0,0,128)'

require_tools Xvfb openbox xdotool xwininfo xprop xdpyinfo xmessage import convert compare \
    pulseaudio pactl parec sox

R=$(mktemp -d /tmp/vesperine-window.XXXXXX)
mkdir -p "$R/xdg" "$R/home" "$R/run"
chmod 700 "$R/xdg"
# Leaks inside the font library are not the program's; everything else still counts.
export LSAN_OPTIONS="suppressions=$REFS/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export XDG_RUNTIME_DIR="$R/xdg" HOME="$R/home"
# ALSA's default through the pulse plugin to the private server below.
printf 'pcm.!default { type pulse }\nctl.!default { type pulse }\n' >"$R/home/.asoundrc"
trap cleanup EXIT
trap 'exit 1' INT TERM

echo "== no X display: one line on stderr, a non-zero exit"
out=$(cd "$R/run" && env -u DISPLAY "$APP" 2>&1 >/dev/null)
status=$?
[ $status -ne 0 ] || fail "exit code 0 without a display"
[ -n "$out" ] && [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "expected one line, got: $out"
echo "$out"
[ -z "$(ls "$R/run")" ] || fail "the program left files without a display"

echo "== the reference file: songtool renders the image it writes of the built-in song"
"$SONGTOOL" builtin "$R/builtin.song" || fail "songtool builtin"
"$SONGTOOL" render "$R/builtin.song" "$R/reference.wav" 2>/dev/null || fail "songtool render"
DATA_BYTES=$(($(wc -c <"$R/reference.wav") - 44))

echo "== a player: songtool attaches a one-second song and its names to the program"
SHORT_APP="$R/one-second"
make_short_player "$MAKE_SHORT_SONG" "$APP" "$SHORT_APP"

echo "== a damaged player: one line on stderr, a non-zero exit, nothing played or written"
for cut in 1 40; do
    head -c $(($(wc -c <"$SHORT_APP") - cut)) "$SHORT_APP" >"$R/damaged"
    chmod +x "$R/damaged"
    out=$(cd "$R/run" && env -u DISPLAY "$R/damaged" 2>&1 >/dev/null)
    status=$?
    [ $status -ne 0 ] || fail "exit code 0 for a player cut short by $cut bytes"
    [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] && printf '%s\n' "$out" | grep -q damaged ||
        fail "expected one line about the damage, got: $out"
    echo "$out"
done
[ -z "$(ls "$R/run")" ] || fail "a damaged player left files"

echo "== servers: sound (null sink), X (1024 x 768), window manager"
start_servers
xmessage -geometry 300x100+20+20 "another program" 2>/dev/null &
PIDS="$PIDS $!"
wait_for 10 sh -c 'xdotool search --class xmessage >/dev/null' || fail "no other window"
OTHER=$(xdotool search --class xmessage | head -1)

echo "== start: 280 x 66, centred, no title bar, above the others"
start_app app.log "$APP"
check_start "372 351 280 66"

echo "== Play: the button reads Stop and the sound server hears the song"
check_play_sound

echo "== Render Wave, caught half-way: the button reads Wait... and the bar has moved"
# A named pipe in the file's place lets the test hold the render: it blocks once the pipe is
# full. At the end the size fields cannot be patched in a pipe, so this render writes no file.
mkfifo "$R/run/$WAVE"
{
    dd bs=4096 count=$((DATA_BYTES / 2 / 4096)) iflag=fullblock of=/dev/null 2>/dev/null
    touch "$R/half"
    while [ ! -e "$R/go" ]; do sleep 0.05; done
    cat >/dev/null
} <"$R/run/$WAVE" &
READER=$!
PIDS="$PIDS $READER"
click_render
wait_for 30 test -e "$R/half" || fail "the render did not start"
sleep 0.3
shot
save_ref render wait
[ "$(render_button)" = wait ] || fail "during the render the button reads $(render_button)"
half=$(bar_fraction)
echo "bar during the render: $half"
awk "BEGIN{exit !($half > 0.2 && $half < 0.9)}" || fail "the bar did not advance half-way ($half)"
touch "$R/go"
wait $READER
wait_for 10 buttons_read play render || fail "after the held render the buttons read $(play_button) / $(render_button)"
rm -f "$R/run/$WAVE"

echo "== Render Wave: the file equals songtool's, the bar is full"
check_render "$R/reference.wav" 60

echo "== dragging the window's body moves the window"
check_drag

echo "== another window takes the focus; the window stays on top; Escape ends the program"
xdotool windowactivate --sync "$OTHER" || fail "cannot activate the other window"
top=$(xprop -root _NET_CLIENT_LIST_STACKING | awk '{print $NF}')
[ "$top" = "$(printf 0x%x "$W")" ] || fail "the window is not on top once another has the focus"
[ "$(xdotool getactivewindow)" = "$OTHER" ] || fail "the other window does not have the focus"
xdotool key Escape  # a tap, shorter than one pass of the loop
ends_within 1
echo "exit code 0"

echo "== the player of a one-second song: its names; the button goes back to Play by itself; Alt+F4 ends it"
TITLE=$SHORT_TITLE WAVE=$SHORT_WAVE
start_app short.log "$SHORT_APP"
check_short_song 2

echo "== no sound device: the window works and still renders the file"
rm -f "$R/run/$WAVE"
start_app nosound.log env PULSE_SERVER="unix:$R/no-server.sock" "$SHORT_APP"
check_no_sound
xdotool windowactivate --sync "$OTHER" || fail "cannot activate the other window"
xdotool key Escape  # a tap, shorter than one pass of the loop
ends_within 1
echo "exit code 0"

[ -n "${VESPERINE_SCREENSHOT:-}" ] && cp "$R/window-rendered.png" "$VESPERINE_SCREENSHOT"
echo PASS

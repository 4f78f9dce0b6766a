#!/bin/sh
# Drives the Windows program under Wine as the X11 window test drives the Linux one: a virtual X
# server with a window manager, mouse clicks and keys through xdotool, screenshots, and a sound
# server that Wine's PulseAudio driver plays into.
# Usage: window_wine_test.sh VESPERINE_EXE MAKE_SHORT_SONG LINUX_SONGTOOL REFERENCE_DIR WINE_PREFIX
# The Linux songtool makes the Windows player of a one-second song from VESPERINE_EXE.
# WINE_PREFIX is a prepared prefix (see tests/wine_prefix.sh); this test runs in a copy of it
# with a Wine server of its own, started once the X server is there.
# Needs: wine wine64 xvfb xauth x11-utils xdotool openbox imagemagick pulseaudio pulseaudio-utils sox
set -u
APP=$(readlink -f "$1")
MAKE_SHORT_SONG=$(readlink -f "$2")
SONGTOOL=$(readlink -f "$3")
REFS=$(readlink -f "$4")
TEMPLATE=$(readlink -f "$5")
. "$(dirname "$(readlink -f "$0")")/window_lib.sh"
# The Win32 window's client area starts inside a 3-pixel edge; the button faces are taken inside
# their focus rectangles, which Wine draws on the button clicked last.
PLAY_CROP=94x15+16+15
RENDER_CROP=94x15+16+39
BAR_CROP=148x10+122+41
BAR_COLOUR='rgb(48,150,250)'

require_tools wine wineserver Xvfb openbox xdotool xwininfo xprop xdpyinfo import convert compare \
    pulseaudio pactl parec sox

R=$(mktemp -d /tmp/vesperine-window-wine.XXXXXX)
mkdir -p "$R/xdg" "$R/home" "$R/run"
chmod 700 "$R/xdg"
export XDG_RUNTIME_DIR="$R/xdg" HOME="$R/home"
export WINEPREFIX="$R/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
end_wine() {
    wineserver -k </dev/null >/dev/null 2>&1
    cleanup
}
trap end_wine EXIT
trap 'exit 1' INT TERM

echo "== the reference file: the Linux songtool renders the built-in song"
"$SONGTOOL" builtin "$R/builtin.song" || fail "songtool builtin"
"$SONGTOOL" render "$R/builtin.song" "$R/reference.wav" 2>/dev/null || fail "songtool render"

echo "== a player: the Linux songtool attaches a one-second song and its names to the Windows program"
SHORT_APP="$R/one-second.exe"
make_short_player "$MAKE_SHORT_SONG" "$APP" "$SHORT_APP"

echo "== servers: sound (null sink), X (1024 x 768), window manager, then Wine"
start_servers
# The prefix's files are linked, its registry copied: Wine replaces registry files whole.
cp -al "$TEMPLATE" "$WINEPREFIX" && rm -f "$WINEPREFIX"/*.reg && cp "$TEMPLATE"/*.reg "$WINEPREFIX"/ ||
    fail "cannot copy the Wine prefix"
rm -f "$WINEPREFIX/wineserver"
# A server started without the display gives no program a real window; its services would
# hold a pipe open for ever, so their output goes to a file.
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot </dev/null >"$R/wineboot.log" 2>&1 || fail "wineboot"
# Another Wine program's window to take the focus: Wine sees keys only while one of its
# windows has the X focus (on Windows the Escape check is global).
(cd "$R/run" && exec wine notepad) >"$R/notepad.log" 2>&1 &
PIDS="$PIDS $!"
wait_for 30 sh -c 'xdotool search --onlyvisible --class notepad >/dev/null' || fail "no other window"
OTHER=$(xdotool search --onlyvisible --class notepad | head -1)

echo "== start: 280 x 66, centred, no title bar, above the others"
start_app app.log wine "$APP"
check_start "372 351 280 66"

echo "== Play: the button reads Stop and the sound server hears the song"
check_play_sound

echo "== Render Wave, caught half-way: the button reads Wait... and the bar has moved"
SIZE=$(wc -c <"$R/reference.wav")
half_written() { [ -f "$R/run/$WAVE" ] && [ "$(wc -c <"$R/run/$WAVE")" -ge $((SIZE / 2)) ]; }
click_render
wait_for 120 half_written || fail "the render did not get half-way"
kill -STOP "$APP_PID"
sleep 0.3
shot
kill -CONT "$APP_PID"
save_ref render wait
[ "$(render_button)" = wait ] || fail "during the render the button reads $(render_button)"
half=$(bar_fraction)
echo "bar during the render: $half"
awk "BEGIN{exit !($half > 0.2 && $half < 0.9)}" || fail "the bar did not advance half-way ($half)"
wait_for 120 buttons_read play render || fail "the render did not end"
rm -f "$R/run/$WAVE"

echo "== Render Wave: the file equals the Linux render, the bar is full"
check_render "$R/reference.wav" 120

echo "== dragging the window's body moves the window"
check_drag

echo "== another window takes the focus; the window stays on top; Escape ends the program"
xdotool windowactivate --sync "$OTHER" || fail "cannot activate the other window"
top=$(xprop -root _NET_CLIENT_LIST_STACKING | awk '{print $NF}')
[ "$top" = "$(printf 0x%x "$W")" ] || fail "the window is not on top once another has the focus"
[ "$(xdotool getactivewindow)" = "$OTHER" ] || fail "the other window does not have the focus"
# Held for a while: Wine reads the key from the events its windows receive.
xdotool keydown Escape
sleep 0.2
xdotool keyup Escape
ends_within 5
echo "exit code 0"

echo "== the player of a one-second song: its names; the button goes back to Play by itself; Alt+F4 ends it"
TITLE=$SHORT_TITLE WAVE=$SHORT_WAVE
start_app short.log wine "$SHORT_APP"
check_short_song 5

echo "== no sound server: the window works and still renders the file"
rm -f "$R/run/$WAVE"
start_app nosound.log env PULSE_SERVER="unix:$R/no-server.sock" wine "$SHORT_APP"
check_no_sound
xdotool windowactivate --sync "$OTHER" || fail "cannot activate the other window"
xdotool keydown Escape
sleep 0.2
xdotool keyup Escape
ends_within 5
echo "exit code 0"

[ -n "${VESPERINE_SCREENSHOT:-}" ] && cp "$R/window-rendered.png" "$VESPERINE_SCREENSHOT"
echo PASS

#!/bin/sh
# Drives the program under a virtual X server with a window manager, as a person would: mouse
# clicks and keys through xdotool, screenshots, and a sound server that captures what it plays.
# Usage: window_test.sh VESPERINE SHORT_SONG_VESPERINE SONGTOOL REFERENCE_DIR
# REFERENCE_DIR holds crops of the two buttons in each of their states (VESPERINE_UPDATE_REFS=1
# writes them anew from this run: look at them before committing) and the leak suppressions for
# a sanitizer build.
# Needs: xvfb xauth x11-utils xdotool openbox imagemagick pulseaudio pulseaudio-utils sox
set -u
APP=$(readlink -f "$1")
SHORT_APP=$(readlink -f "$2")
SONGTOOL=$(readlink -f "$3")
REFS=$(readlink -f "$4")
TITLE='Vesperine - Dorvalin'
WAVE='Vesperine - Dorvalin.wav'

for tool in Xvfb openbox xdotool xwininfo xprop xdpyinfo xmessage import convert compare \
            pulseaudio pactl parec sox; do
    if ! command -v $tool >/dev/null 2>&1; then
        echo "FAIL: $tool not found; run scripts/deps.sh" >&2
        exit 1
    fi
done

R=$(mktemp -d /tmp/vesperine-window.XXXXXX)
mkdir -p "$R/xdg" "$R/home" "$R/run"
chmod 700 "$R/xdg"
# Leaks inside the font library are not the program's; everything else still counts.
export LSAN_OPTIONS="suppressions=$REFS/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export XDG_RUNTIME_DIR="$R/xdg" HOME="$R/home" PULSE_SERVER="unix:$R/pulse.sock"
# ALSA's default through the pulse plugin to the private server below.
printf 'pcm.!default { type pulse }\nctl.!default { type pulse }\n' >"$R/home/.asoundrc"
PIDS=
LAST=
cleanup() {
    # The latest first: clients before their servers.
    for pid in $PIDS; do LAST="$pid $LAST"; done
    for pid in $LAST; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$R"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
fail() {
    echo "FAIL: $*" >&2
    [ -f "$R/shot.png" ] && cp "$R/shot.png" /tmp/vesperine-window-fail.png &&
        echo "last screenshot: /tmp/vesperine-window-fail.png" >&2
    for log in app.log short.log nosound.log; do
        [ -s "$R/$log" ] && { echo "--- $log ---" >&2; tail -n 20 "$R/$log" >&2; }
    done
    exit 1
}

# wait_for SECONDS COMMAND...: polls every 50 ms until the command succeeds.
wait_for() {
    limit=$(($1 * 20))
    shift
    i=0
    while [ $i -lt $limit ]; do
        "$@" && return 0
        sleep 0.05
        i=$((i + 1))
    done
    return 1
}

shot() { import -window "$W" "$R/shot.png" || fail "no screenshot of the window"; }

# state NAME GEOMETRY: which reference crop of the control at GEOMETRY the screenshot matches
# best (differing pixels, 20% colour tolerance); "none" when even the best is far off. The
# states differ in more than 100 pixels; a match differs in none.
state() {
    convert "$R/shot.png" -crop "$2" +repage "$R/crop.png"
    best=none
    bestCount=40
    for ref in "$REFS"/$1_*.png; do
        count=$(compare -metric AE -fuzz 20% "$R/crop.png" "$ref" null: 2>&1)
        case $count in *[!0-9]*|'') continue ;; esac
        if [ "$count" -lt "$bestCount" ]; then
            bestCount=$count
            best=$(basename "$ref" .png)
            best=${best#$1_}
        fi
    done
    echo "$best"
}
play_button() { state play 100x21+10+9; }
render_button() { state render 100x21+10+33; }
# The filled fraction of the progress bar's inside (navy pixels).
bar_fraction() {
    convert "$R/shot.png" -crop 148x10+119+38 +repage -fuzz 10% -fill black -opaque 'rgb(0,0,128)' \
        -fill white +opaque black -format '%[fx:1-mean]' info:
}
# expect_buttons PLAY RENDER: a fresh screenshot shows both buttons in these states.
expect_buttons() {
    shot
    p=$(play_button)
    r=$(render_button)
    [ "$p" = "$1" ] && [ "$r" = "$2" ] || fail "buttons read $p / $r, expected $1 / $2"
}
buttons_read() {
    shot
    [ "$(play_button)" = "$1" ] && [ "$(render_button)" = "$2" ]
}
save_ref() {
    [ "${VESPERINE_UPDATE_REFS:-0}" = 1 ] || return 0
    [ "$1 $2" = "render wait" ] || sleep 0.5  # a render held half-way is already drawn
    shot
    case $1 in
        play) convert "$R/shot.png" -crop 100x21+10+9 +repage "$REFS/play_$2.png" ;;
        render) convert "$R/shot.png" -crop 100x21+10+33 +repage "$REFS/render_$2.png" ;;
    esac
    echo "wrote $REFS/$1_$2.png"
}
click() { xdotool mousemove --window "$W" "$1" "$2" click 1; }
click_play() { click 60 19; }
click_render() { click 60 43; }
geometry() { xwininfo -id "$W" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
    /Width:/{w=$NF} /Height:/{h=$NF} END{print x, y, w, h}'; }
at_x() { [ "$(geometry | cut -d' ' -f1)" = "$1" ]; }
# A process that has ended is gone or a zombie until the shell waits for it.
running() { [ -r "/proc/$1/stat" ] && [ "$(cut -d' ' -f3 "/proc/$1/stat")" != Z ]; }
# start_app PROGRAM LOG [NAME=VALUE...]: starts it in $R/run with these variables added to its
# environment and waits for its window; sets APP_PID and W.
start_app() {
    program=$1
    log=$2
    shift 2
    (cd "$R/run" && exec env "$@" "$program") >"$R/$log" 2>&1 &
    APP_PID=$!
    PIDS="$PIDS $APP_PID"
    W=$(timeout 20 xdotool search --sync --name "^$TITLE\$" | head -1)
    [ -n "$W" ] || fail "no window titled \"$TITLE\""
    wait_for 5 sh -c "xprop -id $W WM_STATE | grep -q Normal" || fail "the window is not mapped"
}
escape_from_other_window() {
    xdotool windowactivate --sync "$OTHER" || fail "cannot activate the other window"
    xdotool key Escape  # a tap, shorter than one pass of the loop
}
# ends_within SECONDS: the program ends within that time, with exit code 0.
ends_within() {
    wait_for "$1" eval '! running $APP_PID' || fail "still running after $1 s"
    wait "$APP_PID"
    status=$?
    [ $status -eq 0 ] || fail "exit code $status"
}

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

echo "== servers: sound (null sink), X (1024 x 768), window manager"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes --log-target=stderr \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$R/pulse.sock" \
    -L "module-null-sink sink_name=ci rate=44100 channels=2 norewinds=1" >"$R/pa.log" 2>&1 &
PIDS="$PIDS $!"
wait_for 10 sh -c 'pactl info >/dev/null 2>&1' || fail "the sound server did not start"
pactl set-default-sink ci || fail "no null sink"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$R/display" 2>"$R/xvfb.log" &
PIDS="$PIDS $!"
wait_for 10 test -s "$R/display" || fail "Xvfb did not start"
export DISPLAY=":$(cat "$R/display")"
wait_for 10 sh -c 'xdpyinfo >/dev/null 2>&1' || fail "no X display"
openbox --sm-disable >"$R/openbox.log" 2>&1 &
PIDS="$PIDS $!"
wait_for 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
    fail "openbox did not start"
xmessage -geometry 300x100+20+20 "another program" 2>/dev/null &
PIDS="$PIDS $!"
wait_for 10 sh -c 'xdotool search --class xmessage >/dev/null' || fail "no other window"
OTHER=$(xdotool search --class xmessage | head -1)

echo "== start: 280 x 66, centred, no title bar, above the others"
start_app "$APP" app.log
set -- $(geometry)
[ "$1 $2 $3 $4" = "372 351 280 66" ] || fail "window at $1,$2 size $3x$4, expected 372,351 280x66"
wait_for 5 sh -c "xprop -id $W _NET_FRAME_EXTENTS | grep -q '= 0, 0, 0, 0'" ||
    fail "the window has a frame: $(xprop -id "$W" _NET_FRAME_EXTENTS)"
wait_for 5 sh -c "xprop -id $W _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE" ||
    fail "not above: $(xprop -id "$W" _NET_WM_STATE)"
xprop -id "$W" _NET_WM_STATE | grep -q SKIP_TASKBAR && fail "kept out of task lists"
save_ref play play
save_ref render render
expect_buttons play render
[ "$(bar_fraction)" = 0 ] || fail "the progress bar is not empty at the start"

echo "== Play: the button reads Stop and the sound server hears the song"
parec -d ci.monitor --format=s16le --rate=44100 --channels=2 --latency-msec=20 \
    --file-format=wav "$R/capture.wav" &
REC=$!
PIDS="$PIDS $REC"
sleep 0.5
click_play
save_ref play stop
wait_for 2 buttons_read stop render || fail "after Play the buttons read $(play_button) / $(render_button)"
echo "== Render Wave while playing does nothing"
click_render
sleep 0.5
expect_buttons stop render
[ -e "$R/run/$WAVE" ] && fail "Render Wave wrote a file while playing"
sleep 1.5
kill -INT $REC  # SIGINT lets parec finish the WAV header
wait $REC
peak=$(sox "$R/capture.wav" -n stat 2>&1 | awk '/Maximum amplitude/{print $3}')
echo "peak of the capture: $peak"
awk "BEGIN{exit !($peak > 0.01)}" || fail "no sound reached the sound server (peak $peak)"

echo "== Stop: the button reads Play again"
click_play
wait_for 2 buttons_read play render || fail "after Stop the buttons read $(play_button) / $(render_button)"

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
click_render
wait_for 60 buttons_read play render || fail "the render did not end"
cmp "$R/run/$WAVE" "$R/reference.wav" || fail "\"$WAVE\" differs from songtool's render"
full=$(bar_fraction)
awk "BEGIN{exit !($full > 0.99)}" || fail "the bar is not full after the render ($full)"
cp "$R/shot.png" "$R/window-rendered.png"

echo "== dragging the window's body moves the window"
set -- $(geometry)
x0=$1
y0=$2
xdotool mousemove --window "$W" 200 58 mousedown 1
for step in 1 2 3 4 5; do xdotool mousemove_relative -- 10 8; sleep 0.05; done
xdotool mouseup 1
wait_for 2 at_x $((x0 + 50))
set -- $(geometry)
[ "$1 $2" = "$((x0 + 50)) $((y0 + 40))" ] || fail "after a drag of 50,40 the window is at $1,$2 (was $x0,$y0)"

echo "== another window takes the focus; the window stays on top; Escape ends the program"
xdotool windowactivate --sync "$OTHER" || fail "cannot activate the other window"
top=$(xprop -root _NET_CLIENT_LIST_STACKING | awk '{print $NF}')
[ "$top" = "$(printf 0x%x "$W")" ] || fail "the window is not on top once another has the focus"
[ "$(xdotool getactivewindow)" = "$OTHER" ] || fail "the other window does not have the focus"
xdotool key Escape  # a tap, shorter than one pass of the loop
ends_within 1
echo "exit code 0"

echo "== a one-second song: the button goes back to Play by itself; Alt+F4 ends the program"
start_app "$SHORT_APP" short.log
click_play
wait_for 2 buttons_read stop render || fail "after Play the buttons read $(play_button) / $(render_button)"
wait_for 5 buttons_read play render || fail "the button did not go back to Play at the end of the song"
xdotool windowactivate --sync "$W" || fail "cannot activate the window"
xdotool key alt+F4
ends_within 2
echo "exit code 0"

echo "== no sound device: the window works and still renders the file"
rm -f "$R/run/$WAVE"
start_app "$SHORT_APP" nosound.log PULSE_SERVER="unix:$R/no-server.sock"
click_play
wait_for 2 buttons_read stop render || fail "after Play the buttons read $(play_button) / $(render_button)"
click_play
wait_for 2 buttons_read play render || fail "after Stop the buttons read $(play_button) / $(render_button)"
click_render
wait_for 10 buttons_read play render || fail "the render did not end"
[ -f "$R/run/$WAVE" ] || fail "no file rendered without a sound device"
# One second of the short song: 44100 frames of 4 bytes, behind the 44-byte header.
[ "$(wc -c <"$R/run/$WAVE")" -eq 176444 ] && [ "$(od -An -tu4 -j40 -N4 "$R/run/$WAVE" | tr -d ' ')" = 176400 ] ||
    fail "the file rendered without a sound device is not one second long"
awk "BEGIN{exit !($(bar_fraction) > 0.99)}" || fail "the bar is not full after the render"
escape_from_other_window
ends_within 1
echo "exit code 0"

[ -n "${VESPERINE_SCREENSHOT:-}" ] && cp "$R/window-rendered.png" "$VESPERINE_SCREENSHOT"
echo PASS

# Shell helpers shared by the window tests (X11 and Wine): servers, screenshots, clicks, waits.
# Sourced by a test that sets, before use:
#   R          a private temporary folder (with xdg/, home/, run/)
#   REFS       reference crops of the two buttons in their states (VESPERINE_UPDATE_REFS=1 writes
#              them anew from the run: look at them before committing)
#   PLAY_CROP, RENDER_CROP  where in the window each button's face is (GEOMETRY of convert -crop)
#   BAR_CROP, BAR_COLOUR    the progress bar's inside and its fill colour
# and uses W (the window), APP_PID and PIDS (what cleanup ends, latest first).

TITLE='Vesperine - Dorvalin'
WAVE='Vesperine - Dorvalin.wav'
# The player that the tests make with a one-second song, and its names.
SHORT_TITLE='One Second - Test Bench'
SHORT_WAVE='One Second - Test Bench.wav'
PIDS=
LAST=

require_tools() {
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "FAIL: $tool not found; run scripts/deps.sh test" >&2
            exit 1
        fi
    done
}

cleanup() {
    # The latest first: clients before their servers.
    for pid in $PIDS; do LAST="$pid $LAST"; done
    for pid in $LAST; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$R"
}

fail() {
    echo "FAIL: $*" >&2
    [ -f "$R/shot.png" ] && cp "$R/shot.png" /tmp/vesperine-window-fail.png &&
        echo "last screenshot: /tmp/vesperine-window-fail.png" >&2
    for log in app.log short.log nosound.log pa.log xvfb.log openbox.log; do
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

# start_servers: a sound server with a null sink "ci", Xvfb (1024 x 768), openbox; exports
# PULSE_SERVER and DISPLAY.
start_servers() {
    export PULSE_SERVER="unix:$R/pulse.sock"
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes --log-target=stderr \
        -L "module-native-protocol-unix auth-anonymous=1 socket=$R/pulse.sock" \
        -L "module-null-sink sink_name=ci rate=44100 channels=2 norewinds=1" >"$R/pa.log" 2>&1 &
    PIDS="$PIDS $!"
    wait_for 10 sh -c 'pactl info >/dev/null 2>&1' || fail "the sound server did not start"
    pactl set-default-sink ci || fail "no null sink"

    # -noreset: the server would otherwise reset when its last client (xdpyinfo below) leaves,
    # and a client connecting meanwhile (openbox) would find no display.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$R/display" 2>"$R/xvfb.log" &
    PIDS="$PIDS $!"
    wait_for 10 test -s "$R/display" || fail "Xvfb did not start"
    export DISPLAY=":$(cat "$R/display")"
    wait_for 10 sh -c 'xdpyinfo >/dev/null 2>&1' || fail "no X display"
    openbox --sm-disable >"$R/openbox.log" 2>&1 &
    PIDS="$PIDS $!"
    # The wait returns as soon as the manager is up; the long limit is for a machine busy with
    # the other tests.
    wait_for 30 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
        fail "openbox did not start"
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
play_button() { state play "$PLAY_CROP"; }
render_button() { state render "$RENDER_CROP"; }
# The filled fraction of the progress bar's inside.
bar_fraction() {
    convert "$R/shot.png" -crop "$BAR_CROP" +repage -fuzz 10% -fill black -opaque "$BAR_COLOUR" \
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
        play) convert "$R/shot.png" -crop "$PLAY_CROP" +repage "$REFS/play_$2.png" ;;
        render) convert "$R/shot.png" -crop "$RENDER_CROP" +repage "$REFS/render_$2.png" ;;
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
# start_app LOG COMMAND...: starts it in $R/run and waits for its window; sets APP_PID and W.
start_app() {
    log=$1
    shift
    (cd "$R/run" && exec "$@") >"$R/$log" 2>&1 &
    APP_PID=$!
    PIDS="$PIDS $APP_PID"
    W=$(timeout 20 xdotool search --sync --name "^$TITLE\$" | head -1)
    [ -n "$W" ] || fail "no window titled \"$TITLE\""
    wait_for 5 sh -c "xprop -id $W WM_STATE | grep -q Normal" || fail "the window is not mapped"
}
# ends_within SECONDS: the program ends within that time, with exit code 0.
ends_within() {
    wait_for "$1" eval '! running $APP_PID' || fail "still running after $1 s"
    wait "$APP_PID"
    status=$?
    [ $status -eq 0 ] || fail "exit code $status"
}

# check_start GEOMETRY: where the window is and how it is kept: its position and size ("x y w h"),
# no frame, above the others, not kept out of task lists; both buttons in their first state and
# an empty progress bar.
check_start() {
    set -- $(geometry) "$1"
    [ "$1 $2 $3 $4" = "$5" ] || fail "window at $1,$2 size $3x$4, expected $5"
    wait_for 5 sh -c "xprop -id $W _NET_FRAME_EXTENTS | grep -q '= 0, 0, 0, 0'" ||
        fail "the window has a frame: $(xprop -id "$W" _NET_FRAME_EXTENTS)"
    wait_for 5 sh -c "xprop -id $W _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE" ||
        fail "not above: $(xprop -id "$W" _NET_WM_STATE)"
    xprop -id "$W" _NET_WM_STATE | grep -q SKIP_TASKBAR && fail "kept out of task lists"
    save_ref play play
    save_ref render render
    expect_buttons play render
    [ "$(bar_fraction)" = 0 ] || fail "the progress bar is not empty at the start"
}

# check_play_sound: Play turns into Stop, Render Wave does nothing meanwhile, and the sound
# server hears the song; then Stop turns back into Play.
check_play_sound() {
    parec -d ci.monitor --format=s16le --rate=44100 --channels=2 --latency-msec=20 \
        --file-format=wav "$R/capture.wav" &
    REC=$!
    PIDS="$PIDS $REC"
    wait_for 5 sh -c 'pactl list short source-outputs | grep -q .' || fail "the recorder did not start"
    sleep 0.3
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
}

# check_render REFERENCE SECONDS: Render Wave writes the file byte-identical to REFERENCE
# within SECONDS, and the bar is full.
check_render() {
    click_render
    wait_for "$2" buttons_read play render || fail "the render did not end"
    cmp "$R/run/$WAVE" "$1" || fail "\"$WAVE\" differs from the reference render"
    full=$(bar_fraction)
    awk "BEGIN{exit !($full > 0.99)}" || fail "the bar is not full after the render ($full)"
    cp "$R/shot.png" "$R/window-rendered.png"
}

# check_drag: dragging the window's body moves the window.
check_drag() {
    set -- $(geometry)
    x0=$1
    y0=$2
    xdotool mousemove --window "$W" 200 58 mousedown 1
    for step in 1 2 3 4 5; do xdotool mousemove_relative -- 10 8; sleep 0.05; done
    xdotool mouseup 1
    wait_for 2 at_x $((x0 + 50))
    set -- $(geometry)
    [ "$1 $2" = "$((x0 + 50)) $((y0 + 40))" ] || fail "after a drag of 50,40 the window is at $1,$2 (was $x0,$y0)"
}

# check_short_song LIMIT: with a one-second song the button goes back to Play by itself; Alt+F4
# ends the program within LIMIT seconds.
check_short_song() {
    click_play
    wait_for 2 buttons_read stop render || fail "after Play the buttons read $(play_button) / $(render_button)"
    wait_for 5 buttons_read play render || fail "the button did not go back to Play at the end of the song"
    xdotool windowactivate --sync "$W" || fail "cannot activate the window"
    xdotool key alt+F4
    ends_within "$1"
    echo "exit code 0"
}

# make_short_player MAKE_SHORT_SONG STUB OUT: the one-second song, songtool's render of it
# ($R/short-reference.wav), and the player made of it for STUB, with its names.
make_short_player() {
    "$1" "$R/short.song" || fail "make_short_song"
    "$SONGTOOL" render "$R/short.song" "$R/short-reference.wav" 2>/dev/null || fail "songtool render"
    "$SONGTOOL" player "$R/short.song" "$3" --title "${SHORT_TITLE% - *}" --author "${SHORT_TITLE#* - }" \
        --stub "$2" || fail "songtool player"
}

# check_no_sound LIMIT: started without a sound server (by the caller), the window works and
# still renders the one-second file, the bytes of songtool's render.
check_no_sound() {
    click_play
    wait_for 2 buttons_read stop render || fail "after Play the buttons read $(play_button) / $(render_button)"
    click_play
    wait_for 2 buttons_read play render || fail "after Stop the buttons read $(play_button) / $(render_button)"
    click_render
    wait_for 10 buttons_read play render || fail "the render did not end"
    [ -f "$R/run/$WAVE" ] || fail "no file rendered without a sound device"
    # One second of the short song: 44100 frames of 4 bytes, behind the 44-byte header.
    cmp "$R/run/$WAVE" "$R/short-reference.wav" || fail "\"$WAVE\" differs from songtool's render of the song"
    [ "$(wc -c <"$R/run/$WAVE")" -eq 176444 ] && [ "$(od -An -tu4 -j40 -N4 "$R/run/$WAVE" | tr -d ' ')" = 176400 ] ||
        fail "the file rendered without a sound device is not one second long"
    awk "BEGIN{exit !($(bar_fraction) > 0.99)}" || fail "the bar is not full after the render"
}

#!/bin/sh
# Plays through ALSA's default device into a private PulseAudio null sink and checks the capture.
# Usage: sound_server_test.sh PATH/TO/sound_server_check
# Needs: pulseaudio pulseaudio-utils libasound2-plugins (run as any user, root included).
set -u
CHECK=$1
SECONDS_PLAYED=3

for tool in pulseaudio pactl parec; do
    if ! command -v $tool >/dev/null 2>&1; then
        echo "FAIL: $tool not found; install pulseaudio pulseaudio-utils libasound2-plugins" >&2
        exit 1
    fi
done

R=$(mktemp -d /tmp/vesperine-sound.XXXXXX)
mkdir -p "$R/xdg" "$R/home"
chmod 700 "$R/xdg"
export XDG_RUNTIME_DIR="$R/xdg" HOME="$R/home" PULSE_SERVER="unix:$R/pulse.sock"
# ALSA's default through the pulse plugin to this server, also where a desktop routes it elsewhere.
printf 'pcm.!default { type pulse }\nctl.!default { type pulse }\n' >"$R/home/.asoundrc"
PA=
REC=
cleanup() {
    [ -n "$REC" ] && kill "$REC" 2>/dev/null
    [ -n "$PA" ] && kill "$PA" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$R"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    echo "--- pulseaudio log (last lines) ---" >&2
    tail -n 20 "$R/pa.log" >&2
    exit 1
}

start_server() {
    # norewinds=1: without it each new stream stalls for a second or two and the capture loses audio.
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes --log-target=stderr \
        -L "module-native-protocol-unix auth-anonymous=1 socket=$R/pulse.sock" \
        -L "module-null-sink sink_name=ci rate=44100 channels=2 norewinds=1" >"$R/pa.log" 2>&1 &
    PA=$!
    for i in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
    pactl info >/dev/null 2>&1 || fail "the sound server did not start"
    pactl set-default-sink ci || fail "no null sink"
}

# capture NAME, then the command to run while capturing
capture() {
    name=$1
    shift
    parec -d ci.monitor --format=s16le --rate=44100 --channels=2 --latency-msec=20 \
        --file-format=wav "$R/$name.wav" &
    REC=$!
    sleep 1
    "$@"
    status=$?
    sleep 0.5
    kill -INT "$REC"  # SIGINT lets parec finish the WAV header
    wait "$REC"
    REC=
    return $status
}

start_server

echo "== $SECONDS_PLAYED s through ALSA default, the capture must hold all of it"
capture plain "$CHECK" play $SECONDS_PLAYED || fail "play"
"$CHECK" check "$R/plain.wav" $SECONDS_PLAYED || fail "the capture does not hold the signal"

echo "== a 700 ms stall of the worker: ALSA runs dry, the stream recovers"
capture stall "$CHECK" play $SECONDS_PLAYED 700 >"$R/stall.out" || fail "play with a stall"
cat "$R/stall.out"
grep -q "underruns recovered: [1-9]" "$R/stall.out" || fail "the stall did not reach the underrun path"
"$CHECK" recovered "$R/stall.wav" $SECONDS_PLAYED || fail "no recovery after the underrun"

echo "== no sound server: open fails at once, with one line"
kill "$PA"
wait "$PA" 2>/dev/null
PA=
out=$("$CHECK" play 1 2>&1)
status=$?
[ $status -eq 2 ] || fail "exit status $status without a server: $out"
[ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "expected one line without a server, got: $out"
echo "$out"

echo PASS

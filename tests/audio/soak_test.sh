#!/bin/sh
# Plays the built-in song in real time through ALSA's default device into a private PulseAudio
# null sink while stress-ng keeps every core busy, and counts underruns and gaps in the capture.
# Usage: soak_test.sh PATH/TO/sound_server_check SECONDS   (0: the whole song)
# Needs: pulseaudio pulseaudio-utils libasound2-plugins stress-ng. Fails on any underrun or gap.
set -u
CHECK=$1
SECONDS_PLAYED=$2

for tool in pulseaudio pactl parec stress-ng; do
    if ! command -v $tool >/dev/null 2>&1; then
        echo "FAIL: $tool not found; install pulseaudio pulseaudio-utils libasound2-plugins stress-ng" >&2
        exit 1
    fi
done

R=$(mktemp -d /tmp/vesperine-soak.XXXXXX)
mkdir -p "$R/xdg" "$R/home"
chmod 700 "$R/xdg"
export XDG_RUNTIME_DIR="$R/xdg" HOME="$R/home" PULSE_SERVER="unix:$R/pulse.sock"
printf 'pcm.!default { type pulse }\nctl.!default { type pulse }\n' >"$R/home/.asoundrc"
PA=
REC=
LOAD=
cleanup() {
    [ -n "$LOAD" ] && kill "$LOAD" 2>/dev/null
    [ -n "$REC" ] && kill "$REC" 2>/dev/null
    [ -n "$PA" ] && kill "$PA" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$R"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# norewinds=1: without it each new stream stalls for a second or two and the capture loses audio.
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes --log-target=stderr \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$R/pulse.sock" \
    -L "module-null-sink sink_name=ci rate=44100 channels=2 norewinds=1" >"$R/pa.log" 2>&1 &
PA=$!
for i in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || fail "the sound server did not start"
pactl set-default-sink ci || fail "no null sink"

cores=$(nproc)
stress-ng --cpu "$cores" --timeout 2h --quiet &
LOAD=$!
parec -d ci.monitor --format=s16le --rate=44100 --channels=2 --latency-msec=20 \
    --file-format=wav "$R/soak.wav" &
REC=$!
sleep 1
"$CHECK" soak "$SECONDS_PLAYED" >"$R/play.out" || fail "play"
sleep 0.5
kill -INT "$REC"  # SIGINT lets parec finish the WAV header
wait "$REC"
REC=
kill "$LOAD"
wait "$LOAD" 2>/dev/null
LOAD=

"$CHECK" check-soak "$R/soak.wav" "$SECONDS_PLAYED" >"$R/check.out" || { cat "$R/check.out"; fail "check"; }
cat "$R/check.out"
underruns=$(sed -n 's/^underruns: //p' "$R/play.out")
gaps=$(sed -n 's/^gaps: \([0-9]*\).*/\1/p' "$R/check.out")
echo "soak with $cores cores busy: underruns $underruns, gaps $gaps"
[ "$underruns" = 0 ] && [ "$gaps" = 0 ] || fail "underruns or gaps"
echo PASS

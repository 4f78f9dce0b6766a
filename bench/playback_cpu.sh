#!/usr/bin/env bash
# CPU time of real-time playback: `songtool play` on the built-in song into a PulseAudio null
# sink, user + system time of the process over a fixed stretch after the first seconds, as a
# share of one core.
#
#   bash bench/playback_cpu.sh [SONGTOOL] [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
songtool=${1:-"$here/build/songtool"}
stretch=${2:-60}
[ -x "$songtool" ] || { echo "no songtool at $songtool (build it first)" >&2; exit 2; }
bash "$here/scripts/deps.sh" test

work=$(mktemp -d)
mkdir -p "$work/xdg" "$work/home"
chmod 700 "$work/xdg"
export XDG_RUNTIME_DIR=$work/xdg HOME=$work/home PULSE_SERVER=unix:$work/pulse.sock
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes --log-target=stderr \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$work/pulse.sock" \
    -L "module-null-sink sink_name=bench rate=44100 channels=2 norewinds=1" >"$work/pa.log" 2>&1 &
pa=$!
player=""
cleanup() {
    [ -n "$player" ] && kill "$player" 2>/dev/null && wait "$player" 2>/dev/null
    kill "$pa" 2>/dev/null && wait "$pa" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl set-default-sink bench

"$songtool" builtin "$work/song"
"$songtool" play "$work/song" 2>/dev/null &
player=$!
ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$player/stat"; }  # utime + stime, in clock ticks
sleep 5
before=$(cpu)
start=$(date +%s.%N)
sleep "$stretch"
after=$(cpu)
end=$(date +%s.%N)
python3 -c "
cpu = ($after - $before) / $ticks
wall = $end - $start
print(f'playback: {cpu:.2f} s of CPU in {wall:.1f} s: {100 * cpu / wall:.2f}% of one core')"

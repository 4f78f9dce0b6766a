#!/usr/bin/env bash
# Renders General MIDI files with songtool (imported with the default bank) and with fluidsynth
# (FluidR3_GM), one after the other per file, both on one thread, whole process, and prints
# the CPU time (user + system) and peak memory of each and the ratio of the times. CPU time
# rather than wall-clock time, so that a machine shared with other work still gives fair
# figures. Installs what it needs with apt-get.
#
#   bash bench/fluidsynth_compare.sh [SONGTOOL] [FILE.mid ...]
#
# Without files it takes the ten General MIDI pieces of Debian's planetblupi-music-midi.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
songtool=${1:-"$here/build/songtool"}
shift || true
[ -x "$songtool" ] || { echo "no songtool at $songtool (build it first)" >&2; exit 2; }

packages=(fluidsynth fluid-soundfont-gm planetblupi-music-midi time)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -q
    $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

soundfont=/usr/share/sounds/sf2/FluidR3_GM.sf2
files=("$@")
[ ${#files[@]} -gt 0 ] || files=(/usr/share/planetblupi/music/*.mid)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# CPU seconds (user + system) and peak resident memory in KiB of one command.
measure() {
    /usr/bin/time -f '%U %S %M' -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || {
        cat "$work/stderr" >&2
        return 1
    }
    read -r user system kb <"$work/time"
    echo "$(python3 -c "print($user + $system)") $kb"
}

# audio_s: the length of each rendering (ours / fluidsynth's), a check that both played the file.
printf '%-14s %13s %12s %9s %14s %9s %8s\n' file audio_s songtool_cpu peak_MiB fluidsynth_cpu peak_MiB ratio
for mid in "${files[@]}"; do
    name=$(basename "$mid")
    song="$work/$name.song"
    "$songtool" import-midi "$mid" "$song" 2>/dev/null
    read -r ours oursKb < <(measure "$songtool" render "$song" "$work/ours.wav" --threads 1)
    read -r theirs theirsKb < <(measure fluidsynth -ni -F "$work/theirs.wav" -r 44100 "$soundfont" "$mid")
    python3 - "$name" "$work/ours.wav" "$work/theirs.wav" "$ours" "$oursKb" "$theirs" "$theirsKb" <<'PY'
import sys, wave
name, ours_wav, theirs_wav, ours, ours_kb, theirs, theirs_kb = sys.argv[1:]
def seconds(path):
    with wave.open(path) as w:
        return w.getnframes() / w.getframerate()
audio = f"{seconds(ours_wav):.0f}/{seconds(theirs_wav):.0f}"
print(f"{name:<14} {audio:>13} {float(ours):12.2f} {int(ours_kb) / 1024:9.1f} "
      f"{float(theirs):14.2f} {int(theirs_kb) / 1024:9.1f} {float(theirs) / max(float(ours), 1e-3):7.2f}x")
PY
done

#!/usr/bin/env bash
# CPU time of the plug-in per second of audio, at host buffers of 32, 64, 256 and 1024 frames,
# against `songtool render --threads 1` of the same notes: the built-in song exported as a MIDI
# file and imported with its own source, played through the CLAP form by the test host of
# tests/plugin/ (one process per run; user + system time of the whole process). Runs are
# alternated, REPEAT of each, and the medians and their ratios to songtool's are printed.
#
#   bash bench/plugin_bench.sh [BUILD] [REPEAT]
#
# BUILD is a build folder with the tests and the plug-in (default: build/, Release).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
repeat=${2:-5}
for file in songtool clap_host bin/Vesperine.clap; do
    [ -e "$build/$file" ] || { echo "no $file in $build (build it with the tests and the plug-in)" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
songtool=$build/songtool
"$songtool" builtin "$work/builtin.song"
"$songtool" export-midi "$work/builtin.song" "$work/song.mid"
"$songtool" import-midi "$work/song.mid" --patches "$here/data/vesperine.yaml" "$work/song.song" 2>/dev/null
"$songtool" events "$work/song.song" >"$work/events"
"$songtool" render "$work/song.song" "$work/reference.wav" --threads 1 2>/dev/null
frames=$((($(wc -c <"$work/reference.wav") - 44) / 4))
seconds=$(awk -v f="$frames" 'BEGIN { printf "%.3f", f / 44100 }')

# Prints the user + system seconds of one run of the command.
cpu() {
    local before after
    before=$(awk '{ print $14 + $15 + $16 + $17 }' /proc/$$/stat)
    "$@" >/dev/null 2>&1
    after=$(awk '{ print $14 + $15 + $16 + $17 }' /proc/$$/stat)
    awk -v a="$after" -v b="$before" -v t="$(getconf CLK_TCK)" 'BEGIN { printf "%.3f\n", (a - b) / t }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

sizes="32 64 256 1024"
for ((i = 0; i < repeat; ++i)); do
    cpu "$songtool" render "$work/song.song" "$work/out.wav" --threads 1 >>"$work/t.songtool"
    for size in $sizes; do
        cpu "$build/clap_host" "$build/bin/Vesperine.clap" "$work/events" "$work/out.raw" "$frames" "$size" \
            >>"$work/t.$size"
    done
done

reference=$(median <"$work/t.songtool")
echo "$seconds s of audio, $repeat runs each, medians of user + system time of the whole process"
printf '%-26s %10s %14s %8s\n' "" "CPU s" "ms per audio s" "ratio"
row() { awk -v n="$1" -v c="$2" -v s="$seconds" -v r="$reference" \
    'BEGIN { printf "%-26s %10.2f %14.2f %8.2f\n", n, c, 1000 * c / s, c / r }'; }
row "songtool render, 1 thread" "$reference"
for size in $sizes; do row "CLAP, buffers of $size" "$(median <"$work/t.$size")"; done

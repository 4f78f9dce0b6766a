#!/bin/sh
# The plug-in takes every event of a host buffer, however many, and the events of calls without
# frames: a song with about 1500 MIDI messages in each buffer of 8192 frames (more than the 512
# one run of the plug-in takes), played in such buffers and in buffers of random size with calls
# of 0 frames between them, gives the bytes of `songtool render`.
#   event_limits_test.sh FORMAT SONGTOOL SOURCE_DIR HOST PLUGIN
# HOST is called as: HOST PLUGIN EVENTS OUT.raw FRAMES SIZES
set -eu
format=$1 songtool=$2 source=$3 host=$4 plugin=$5
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

python3 "$source/tests/plugin/dense_midi.py" "$dir/dense.mid"
"$songtool" import-midi "$dir/dense.mid" --patches "$source/data/vesperine.yaml" "$dir/dense.song" 2>/dev/null
"$songtool" events "$dir/dense.song" >"$dir/events"
"$songtool" render "$dir/dense.song" "$dir/reference.wav" 2>/dev/null
frames=$((($(wc -c <"$dir/reference.wav") - 44) / 4))
tail -c +45 "$dir/reference.wav" >"$dir/expected.raw"
for sizes in 8192 random0:1 random0:2; do
    "$host" "$plugin" "$dir/events" "$dir/out.raw" "$frames" "$sizes"
    if ! cmp "$dir/expected.raw" "$dir/out.raw"; then
        echo "FAIL: $format in buffers of $sizes: not the bytes of songtool render"
        exit 1
    fi
    echo "ok: $format in buffers of $sizes"
done

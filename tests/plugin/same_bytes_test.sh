#!/bin/sh
# The plug-in, played by a host in buffers of varying size at 44100 Hz, gives the bytes that
# `songtool render` writes for the same events: the built-in song's, exported as a MIDI file
# and imported again with the built-in song's source, each message delivered at the frame that
# `songtool events` gives for it.
#   same_bytes_test.sh FORMAT SONGTOOL SOURCE_DIR HOST PLUGIN
# HOST is called as: HOST PLUGIN EVENTS OUT.raw FRAMES SIZES
set -eu
format=$1 songtool=$2 source=$3 host=$4 plugin=$5
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

"$songtool" builtin "$dir/builtin.song"
"$songtool" export-midi "$dir/builtin.song" "$dir/song.mid"
"$songtool" import-midi "$dir/song.mid" --patches "$source/data/vesperine.yaml" "$dir/song.song" 2>/dev/null
"$songtool" events "$dir/song.song" > "$dir/events"
"$songtool" render "$dir/song.song" "$dir/reference.wav"
frames=$(( ($(wc -c < "$dir/reference.wav") - 44) / 4 ))

# SIZES FRAMES: the first FRAMES frames in buffers of SIZES ("N" or "random:SEED").
check() {
    "$host" "$plugin" "$dir/events" "$dir/out.raw" "$2" "$1"
    tail -c +45 "$dir/reference.wav" | head -c $(( $2 * 4 )) > "$dir/expected.raw"
    if ! cmp "$dir/expected.raw" "$dir/out.raw"; then
        echo "FAIL: $format in buffers of $1, $2 frames: not the bytes of songtool render"
        exit 1
    fi
    echo "ok: $format in buffers of $1, $2 frames"
}
check random:1 "$frames"
check 8192 "$frames"
check 1 220500

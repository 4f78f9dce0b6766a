#!/bin/sh
# The plug-in, played by a host in buffers of varying size, gives the bytes that
# `songtool render` writes for the same events at the same rate: the built-in song's, exported
# as a MIDI file and imported again with the built-in song's source, each message delivered at
# the frame that `songtool events --rate` gives for it.
#   same_bytes_test.sh FORMAT SONGTOOL SOURCE_DIR HOST PLUGIN [WITHOUT_PROGRAMS]
# HOST is called as: HOST PLUGIN EVENTS OUT.raw FRAMES SIZES --rate HZ, through
# $PLUGIN_HOST_EMULATOR when that is set (Wine, for a Windows host and plug-in).
# WITHOUT_PROGRAMS IN.song OUT.song, when given, takes the song's program changes out first,
# for a format that cannot deliver them: every channel then plays program 0.
set -eu
format=$1 songtool=$2 source=$3 host=$4 plugin=$5 withoutPrograms=${6:-}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

"$songtool" builtin "$dir/builtin.song"
"$songtool" export-midi "$dir/builtin.song" "$dir/song.mid"
"$songtool" import-midi "$dir/song.mid" --patches "$source/data/vesperine.yaml" "$dir/song.song" 2>/dev/null
if [ -n "$withoutPrograms" ]; then
    "$withoutPrograms" "$dir/song.song" "$dir/song.song"
fi

# RATE SIZES FRAMES: the first FRAMES frames (all: "all") at RATE Hz in buffers of SIZES
# ("N" or "random:SEED").
check() {
    rate=$1 sizes=$2
    if [ ! -f "$dir/reference.$rate.wav" ]; then
        "$songtool" events "$dir/song.song" --rate "$rate" > "$dir/events.$rate"
        "$songtool" render "$dir/song.song" "$dir/reference.$rate.wav" --rate "$rate"
    fi
    frames=$3
    [ "$frames" = all ] && frames=$(( ($(wc -c < "$dir/reference.$rate.wav") - 44) / 4 ))
    ${PLUGIN_HOST_EMULATOR:+"$PLUGIN_HOST_EMULATOR"} "$host" "$plugin" "$dir/events.$rate" "$dir/out.raw" \
        "$frames" "$sizes" --rate "$rate"
    tail -c +45 "$dir/reference.$rate.wav" | head -c $(( frames * 4 )) > "$dir/expected.raw"
    if ! cmp "$dir/expected.raw" "$dir/out.raw"; then
        echo "FAIL: $format at $rate Hz in buffers of $sizes, $frames frames: not the bytes of songtool render"
        exit 1
    fi
    echo "ok: $format at $rate Hz in buffers of $sizes, $frames frames"
}
check 44100 random:1 all
check 44100 8192 all
check 44100 1 220500
check 48000 random:2 all

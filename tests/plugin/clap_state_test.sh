#!/bin/sh
# The CLAP form's state: a song source loaded through it is heard byte for byte as songtool
# renders that source's sound, whether the state comes before activation or after it; the state
# saved holds the source's text, and a new instance that restores it (from a host stream that
# returns a few bytes per read, as CLAP allows) sounds the same; a state that names a file alone
# loads the file, and a restore of what it saves sounds the same without the file; a source with
# a mistake keeps the sound that played before.
#   clap_state_test.sh SONGTOOL SOURCE_DIR CLAP_HOST PLUGIN.clap
set -eu
songtool=$1 source=$2 host=$3 plugin=$4
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
frames=441000  # ten seconds

"$songtool" builtin "$dir/builtin.song"
"$songtool" export-midi "$dir/builtin.song" "$dir/song.mid"
# The same events on the default General MIDI bank, and on the built-in song's own sound.
bank=$source/tools/songsource/default_bank.yaml
"$songtool" import-midi "$dir/song.mid" --patches "$bank" "$dir/bank.song" 2>/dev/null
"$songtool" events "$dir/bank.song" > "$dir/bank.events"
"$songtool" render "$dir/bank.song" "$dir/bank.wav"
"$songtool" events "$dir/builtin.song" > "$dir/builtin.events"
"$songtool" render "$dir/builtin.song" "$dir/builtin.wav"

# A state as the plug-in writes one: keys and values joined by NUL bytes, then 0xFE.
state() {  # FILE_NAME SOURCE_FILE
    { printf '__dpf_state_begin__\000file\000%s\000source\000' "$1"; cat "$2"
      printf '\000__dpf_state_end__\000\376\000'; }
}

# OUT.raw REFERENCE.wav WHAT
same() {
    tail -c +45 "$2" | head -c $(( frames * 4 )) > "$dir/expected.raw"
    if ! cmp "$dir/expected.raw" "$1"; then
        echo "FAIL: $3: not the bytes of songtool render"
        exit 1
    fi
    echo "ok: $3"
}

state default_bank.yaml "$bank" > "$dir/bank.state"
"$host" "$plugin" "$dir/bank.events" "$dir/loaded.raw" "$frames" random:5 \
    --load-state "$dir/bank.state" --save-state "$dir/saved.state"
same "$dir/loaded.raw" "$dir/bank.wav" "a loaded source's sound"

if ! grep -q 'name: piano' "$dir/saved.state"; then
    echo "FAIL: the saved state does not hold the source's text"
    exit 1
fi
for chunk in 1 70 256 502 100000; do
    "$host" "$plugin" "$dir/bank.events" "$dir/restored.raw" "$frames" random:6 \
        --load-state "$dir/saved.state" --read-chunk "$chunk"
    same "$dir/restored.raw" "$dir/bank.wav" "the saved state restored into a new instance, $chunk bytes per read"
done

"$host" "$plugin" "$dir/bank.events" "$dir/late.raw" "$frames" random:8 \
    --load-state "$dir/bank.state" --after-activate
same "$dir/late.raw" "$dir/bank.wav" "a source loaded after activation, before the first buffer"

# The file alone: the plug-in reads it on its own thread.
cp "$bank" "$dir/followed.yaml"
{ printf '__dpf_state_begin__\000file\000%s\000__dpf_state_end__\000\376\000' "$dir/followed.yaml"; } \
    > "$dir/file.state"
"$host" "$plugin" "$dir/bank.events" "$dir/followed.raw" "$frames" random:9 \
    --load-state "$dir/file.state" --wait-for-source --save-state "$dir/followed.state"
same "$dir/followed.raw" "$dir/bank.wav" "a source read from the file a state names"
rm "$dir/followed.yaml"
"$host" "$plugin" "$dir/bank.events" "$dir/without.raw" "$frames" random:10 \
    --load-state "$dir/followed.state"
same "$dir/without.raw" "$dir/bank.wav" "its saved state restored without the file"

printf 'patches:\n  - name: [unclosed\n' > "$dir/broken.yaml"
state broken.yaml "$dir/broken.yaml" > "$dir/broken.state"
"$host" "$plugin" "$dir/builtin.events" "$dir/broken.raw" "$frames" random:7 \
    --load-state "$dir/broken.state" 2> "$dir/broken.err"
same "$dir/broken.raw" "$dir/builtin.wav" "a source with a mistake keeps the built-in sound"
if ! grep -q 'broken.yaml' "$dir/broken.err"; then
    echo "FAIL: no message naming the source with the mistake"
    cat "$dir/broken.err"
    exit 1
fi

#!/bin/sh
# The example renders the built-in song to the bytes of `songtool render`, at 44100 and 48000 Hz.
set -eu
example=$1 songtool=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$songtool" builtin "$dir/song.song"
"$example" "$dir/song.song" "$dir/example.wav"
"$songtool" render "$dir/song.song" "$dir/songtool.wav" --threads 1
cmp "$dir/example.wav" "$dir/songtool.wav"
"$example" "$dir/song.song" "$dir/example-48k.wav" 48000
"$songtool" render "$dir/song.song" "$dir/songtool-48k.wav" --rate 48000
cmp "$dir/example-48k.wav" "$dir/songtool-48k.wav"

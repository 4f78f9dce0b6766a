#!/bin/sh
# songtool.exe under Wine against the Linux songtool: the same song image, the same rendered
# bytes, the same listings and MIDI file, the same compiled sources and MIDI imports, and clear
# errors.
# Usage: songtool_wine_test.sh LINUX_SONGTOOL SONGTOOL_EXE WINE
# Runs in the Wine prefix of $WINEPREFIX (its server already started).
set -u
LINUX=$(readlink -f "$1")
EXE=$(readlink -f "$2")
WINE=$3
SOURCES=$(cd "$(dirname "$0")/../.." && pwd)
R=$(mktemp -d /tmp/vesperine-songtool-wine.XXXXXX)
trap 'rm -rf "$R"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
# Windows writes text with CR LF line ends.
unix_text() { tr -d '\r'; }
# songtool.exe ARGS... > OUT, as Unix text; its status and what it said on stderr when it fails.
exe_text() {
    out=$1
    shift
    "$WINE" "$EXE" "$@" >raw.out 2>raw.err
    status=$?
    [ "$status" -eq 0 ] || fail "songtool.exe $* (status $status): $(head -c 2000 raw.err)"
    unix_text <raw.out >"$out"
}
cd "$R" || exit 1

echo "== the built-in song image"
"$LINUX" builtin linux.song || fail "Linux songtool builtin"
"$WINE" "$EXE" builtin windows.song || fail "songtool.exe builtin"
cmp linux.song windows.song || fail "the images differ"

echo "== info and events list the same"
"$LINUX" info linux.song >linux.info || fail "Linux info"
exe_text windows.info info linux.song
cmp linux.info windows.info || fail "info differs: $(diff linux.info windows.info | head -5)"
"$LINUX" events linux.song >linux.events || fail "Linux events"
exe_text windows.events events linux.song
cmp linux.events windows.events ||
    fail "events differ ($(wc -l <linux.events) and $(wc -l <windows.events) lines): $(head -c 2000 raw.err)"

echo "== export-midi writes the same file"
"$LINUX" export-midi linux.song linux.mid 2>/dev/null || fail "Linux export-midi"
"$WINE" "$EXE" export-midi linux.song windows.mid 2>/dev/null || fail "songtool.exe export-midi"
cmp linux.mid windows.mid || fail "the MIDI files differ"

echo "== compile and import-midi write the same song images"
# The built-in song's source (which gives the built-in image), and the MIDI file above onto the
# default bank and onto the sound of that source.
cp "$SOURCES/data/vesperine.yaml" "$SOURCES/docs/song-example.yaml" .
"$LINUX" compile vesperine.yaml linux-compiled.song || fail "Linux compile"
"$WINE" "$EXE" compile vesperine.yaml windows-compiled.song || fail "songtool.exe compile"
cmp linux-compiled.song windows-compiled.song || fail "the compiled images differ"
cmp linux.song windows-compiled.song || fail "the compiled source is not the built-in image"
"$LINUX" import-midi linux.mid linux-midi.song 2>/dev/null || fail "Linux import-midi"
"$WINE" "$EXE" import-midi linux.mid windows-midi.song 2>/dev/null || fail "songtool.exe import-midi"
cmp linux-midi.song windows-midi.song || fail "the MIDI imports differ"
"$LINUX" import-midi linux.mid --patches vesperine.yaml linux-patches.song 2>/dev/null ||
    fail "Linux import-midi --patches"
"$WINE" "$EXE" import-midi linux.mid --patches vesperine.yaml windows-patches.song 2>/dev/null ||
    fail "songtool.exe import-midi --patches"
cmp linux-patches.song windows-patches.song || fail "the MIDI imports with --patches differ"
# A source renders directly, as on Linux.
"$LINUX" render song-example.yaml linux-example.wav || fail "Linux render of a source"
"$WINE" "$EXE" render song-example.yaml windows-example.wav || fail "songtool.exe render of a source"
cmp linux-example.wav windows-example.wav || fail "the renders of a source differ"

echo "== render: the built-in song byte for byte"
start=$(date +%s)
"$LINUX" render linux.song linux.wav 2>/dev/null || fail "Linux render"
middle=$(date +%s)
"$WINE" "$EXE" render linux.song windows.wav 2>/dev/null || fail "songtool.exe render"
end=$(date +%s)
echo "$(wc -c <linux.wav) bytes; Linux $((middle - start)) s, under Wine $((end - middle)) s"
cmp linux.wav windows.wav || fail "the renders differ"

echo "== errors: one line naming the fault, a non-zero status"
mkdir folder
truncate -s 33M large.song  # one MiB over the limit of a song image
# FILE|what the line must say
for case in "missing.song|No such file" "folder|not a regular file" "NUL|not a regular file" \
            "large.song|larger than 32 MiB"; do
    file=${case%%|*}
    "$WINE" "$EXE" render "$file" out.wav 2>err
    status=$?
    out=$(unix_text <err)
    [ "$status" -eq 1 ] || fail "exit status $status for $file"
    [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "expected one line for $file, got: $out"
    case $out in *"${case#*|}"*) ;; *) fail "$file: $out" ;; esac
    echo "$out"
done
printf 'title: x\ntracks:\n  - channel: [1\n' >broken.yaml
"$WINE" "$EXE" compile broken.yaml out.song 2>err
status=$?
out=$(unix_text <err)
[ "$status" -eq 1 ] || fail "exit status $status for compiling broken.yaml"
[ "$out" = "$("$LINUX" compile broken.yaml out.song 2>&1)" ] || fail "broken.yaml: $out"
echo "$out"
[ ! -e out.wav ] && [ ! -e out.song ] || fail "a failed command left a file"

echo "== --version prints the project's version"
out=$("$WINE" "$EXE" --version | unix_text) || fail "songtool.exe --version"
[ "$out" = "$("$LINUX" --version)" ] || fail "--version: $out"

echo PASS

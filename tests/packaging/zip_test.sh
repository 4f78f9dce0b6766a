#!/usr/bin/env bash
# The Windows zip: exactly the two programs, the two plug-ins and the read-me in one folder named
# after the package, the binaries stripped, the read-me in CR LF lines, and the zipped songtool.exe
# runs under Wine.
# Usage: zip_test.sh vesperine-VERSION-win64.zip WINEPREFIX
set -euo pipefail
zip=$(realpath "$1")
export WINEPREFIX=$2 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
passed=0
pass() { passed=$((passed + 1)); echo "zip: ok: $*"; }
fail() { echo "zip: FAILED: $*" >&2; echo "zip: $passed passed, 1 failed"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

folder=$(basename "$zip" .zip)
version=${folder#vesperine-}
version=${version%-win64}
# Files only: whether the zip also lists the folder itself is the packer's choice.
unzip -Z1 "$zip" | grep -v '/$' | sort >"$work/contents"
plugins="Vesperine.clap Vesperine.vst3/Contents/x86_64-win/Vesperine.vst3"
printf "$folder/%s\n" README.txt songtool.exe vesperine.exe $plugins default_bank.yaml \
    examples/vesperine.yaml examples/song-example.yaml | sort >"$work/expected"
diff "$work/expected" "$work/contents" >&2 ||
    fail "the zip holds other files than the programs, the plug-ins, the sources and the read-me"
pass "the zip holds $folder/ with vesperine.exe, songtool.exe, the CLAP and VST3 plug-ins, the default bank, the examples and README.txt"

unzip -q "$zip" -d "$work"
for exe in vesperine.exe songtool.exe $plugins; do
    if x86_64-w64-mingw32-objdump -h "$work/$folder/$exe" | grep -q '\.debug_'; then
        fail "$exe keeps its debugging information"
    fi
done
size=$(stat -c %s "$work/$folder/vesperine.exe")
[ "$size" -lt 1048576 ] || fail "vesperine.exe is $size bytes, not under 1 MiB"
pass "the programs and plug-ins are stripped; vesperine.exe is $size bytes"

lines=$(wc -l <"$work/$folder/README.txt")
crlf=$(grep -c $'\r$' "$work/$folder/README.txt" || true)
[ "$lines" -gt 0 ] && [ "$crlf" -eq "$lines" ] || fail "README.txt: $crlf of $lines lines end in CR LF"
pass "README.txt has $lines lines, each ending in CR LF"
grep -q '^MIT License' "$work/$folder/README.txt" || fail "README.txt does not carry the licence"
pass "README.txt carries the MIT licence"

out=$(cd "$work/$folder" && wine songtool.exe --version </dev/null 2>&1 | tr -d '\r')
[ "$(echo "$out" | head -n 1)" = "songtool (Vesperine) $version" ] && echo "$out" | grep -q 'MIT licence' ||
    fail "songtool.exe --version printed: $out"
pass "the zipped songtool.exe prints its version, $version"

out=$(cd "$work/$folder" && wine songtool.exe compile examples/song-example.yaml example.song </dev/null 2>&1 |
    tr -d '\r') && [ -s "$work/$folder/example.song" ] || fail "songtool.exe does not compile the zipped example: $out"
out=$(cd "$work/$folder" && wine songtool.exe --help </dev/null 2>&1 | tr -d '\r')
echo "$out" | grep -q 'the folder of songtool.exe' || fail "songtool.exe --help does not say where the bank is"
pass "the zipped songtool.exe compiles the zipped example and names its folder for the bank"

echo "zip: $passed passed, 0 failed ($(stat -c %s "$zip") bytes)"

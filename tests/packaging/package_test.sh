#!/usr/bin/env bash
# The Debian package: what it holds, its desktop entry, lintian; then, as root or with passwordless
# sudo, installs it, runs what it installed, removes it and checks that nothing is left behind.
# Usage: package_test.sh PACKAGE.deb
set -euo pipefail
deb=$(realpath "$1")
tests=$(cd "$(dirname "$0")/.." && pwd)
digests=$tests/player/render_digests.txt
passed=0
pass() { passed=$((passed + 1)); echo "package: ok: $*"; }
fail() { echo "package: FAILED: $*" >&2; echo "package: $passed passed, 1 failed"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# What the package holds: every path, folders with a trailing slash.
dpkg-deb --contents "$deb" | awk '{ sub(/^\./, "", $6); print $6 }' >"$work/contents"
for path in /usr/bin/vesperine /usr/bin/songtool \
    /usr/share/man/man1/vesperine.1.gz /usr/share/man/man1/songtool.1.gz \
    /usr/share/applications/vesperine.desktop \
    /usr/share/icons/hicolor/scalable/apps/vesperine.svg \
    /usr/share/icons/hicolor/48x48/apps/vesperine.png \
    /usr/share/icons/hicolor/128x128/apps/vesperine.png \
    /usr/share/doc/vesperine/copyright /usr/share/doc/vesperine/changelog.gz \
    /usr/share/doc/vesperine/README.md /usr/share/doc/vesperine/song-format.md \
    /usr/share/vesperine/default_bank.yaml \
    /usr/share/vesperine/examples/vesperine.yaml /usr/share/vesperine/examples/song-example.yaml \
    /usr/lib/clap/Vesperine.clap /usr/lib/vst3/Vesperine.vst3/Contents/x86_64-linux/Vesperine.so \
    /usr/lib/lv2/Vesperine.lv2/manifest.ttl /usr/lib/lv2/Vesperine.lv2/Vesperine_dsp.so \
    /usr/lib/lv2/Vesperine.lv2/Vesperine_ui.so; do
    grep -qxF "$path" "$work/contents" || fail "$path is not in the package"
done
pass "the package holds the programs, plug-ins, manual pages, desktop entry, icons, documents and sources"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/vesperine/copyright >"$work/copyright"
grep -qx 'License: Expat' "$work/copyright" || fail "the copyright file does not name the MIT (Expat) licence"
pass "the copyright file names the MIT (Expat) licence"

dpkg-deb -x "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/vesperine.desktop" ||
    fail "the desktop entry is not valid"
pass "desktop-file-validate accepts the desktop entry"

# Warnings are shown for a person to read; errors fail.
status=0
lintian --fail-on error "$deb" >"$work/lintian" 2>&1 || status=$?
grep -v '^running with root privileges' "$work/lintian" || true
[ $status -eq 0 ] || fail "lintian reports errors"
pass "lintian reports no errors"

# Installing changes the machine: only as root or through passwordless sudo, never over a
# vesperine that someone installed, and always removed again.
if [ "$(id -u)" -eq 0 ]; then
    as=()
elif sudo -n true 2>/dev/null; then
    as=(sudo -n)
else
    echo "package: skipped: installing the package needs root or passwordless sudo"
    echo "package: $passed passed, 0 failed, 1 skipped"
    exit 0
fi
if dpkg-query -W -f='${Status}' vesperine 2>/dev/null | grep -q ' installed'; then
    echo "package: skipped: a vesperine package is installed on this machine already; left alone"
    echo "package: $passed passed, 0 failed, 1 skipped"
    exit 0
fi
# Files of the package that exist already (a cmake --install into /usr) would be replaced and
# then removed: leave them alone too. Folders that exist already stay after the removal.
while read -r path; do
    case $path in */) ;; *)
        if [ -e "$path" ]; then
            echo "package: skipped: $path exists on this machine already; left alone"
            echo "package: $passed passed, 0 failed, 1 skipped"
            exit 0
        fi ;;
    esac
done <"$work/contents"
while read -r path; do
    case $path in */) if [ -d "$path" ]; then echo "$path"; fi ;; esac
done <"$work/contents" >"$work/existing-folders"
trap '"${as[@]}" dpkg --purge vesperine >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
"${as[@]}" dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; }

/usr/bin/songtool --help >"$work/help" || fail "songtool --help"
grep -q '^usage: songtool info FILE$' "$work/help" || fail "songtool --help printed no usage"
grep -qxF "  /usr/share/vesperine" "$work/help" || fail "songtool --help does not name /usr/share/vesperine"
version=$(dpkg-deb -f "$deb" Version)
[ "$(/usr/bin/songtool --version | head -n 1)" = "songtool (Vesperine) $version" ] ||
    fail "songtool --version does not print the package's version $version"
/usr/bin/songtool --version | grep -q 'MIT licence' || fail "songtool --version does not name the licence"
[ "$(man -w songtool)" = /usr/share/man/man1/songtool.1.gz ] || fail "man -w songtool"
pass "the installed songtool answers --help and --version; man finds its manual page"

cd "$work"
/usr/bin/songtool builtin vesperine.song
/usr/bin/songtool render vesperine.song vesperine.wav
# The packaged build (other compiler flags) makes the same bytes as the one the tests pinned.
expected=$(awk '$1 == "builtin" { print $2 }' "$digests")
[ "$(sha256sum <vesperine.wav | cut -d ' ' -f 1)" = "$expected" ] ||
    fail "the installed songtool renders the built-in song differently from tests/player/render_digests.txt"
/usr/bin/songtool compile /usr/share/vesperine/examples/song-example.yaml example.song
/usr/bin/songtool export-midi example.song example.mid
/usr/bin/songtool import-midi example.mid --patches /usr/share/vesperine/default_bank.yaml bank.song \
    2>/dev/null
cd - >/dev/null
pass "the installed songtool renders the built-in song as pinned and compiles the installed sources"

# LV2 hosts find the installed plug-in on their default path (lilv's own, with LV2_PATH unset).
env -u LV2_PATH lv2ls | grep -qx 'urn:vesperine:instrument' || fail "lv2ls does not list the installed plug-in"
pass "lv2ls lists the installed LV2 plug-in"
# A real DAW plays it: Ardour, headless, one note through the installed plug-in.
env -u LV2_PATH sh "$tests/plugin/ardour/ardour_test.sh" >"$work/ardour.log" 2>&1 ||
    { cat "$work/ardour.log"; fail "Ardour does not play the installed plug-in"; }
pass "Ardour plays the installed plug-in: $(grep '^RMS' "$work/ardour.log")"

"${as[@]}" dpkg --purge vesperine >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg --purge"; }
[ -z "$(dpkg -L vesperine 2>/dev/null)" ] || fail "dpkg -L still lists files after the removal"
while read -r path; do
    case $path in
        */) [ ! -d "$path" ] || grep -qxF "$path" "$work/existing-folders" || fail "$path is left behind" ;;
        *) [ ! -e "$path" ] || fail "$path is left behind" ;;
    esac
done <"$work/contents"
pass "removing the package leaves nothing behind"
echo "package: $passed passed, 0 failed"

#!/usr/bin/env bash
# The package lists of scripts/deps.sh against what the build uses. The start command installs
# the run list only, so that list must hold what building the window program and songtool needs
# and nothing that only the tests use:
#   - every package stands in one list;
#   - every build package of the run list has files that the build of `vesperine` and `songtool`
#     reads (headers and libraries, from ninja's records of BUILD) or runs (the compiler, CMake,
#     Ninja);
#   - every header and library that build reads comes from the run list or what it depends on.
# Usage: deps_test.sh BUILD_DIR (a build folder whose vesperine and songtool have been built).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
deps="$here/scripts/deps.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

bash "$deps" --list run | sort >"$work/run"
bash "$deps" --list runtime | sort >"$work/runtime"
bash "$deps" --list test | sort >"$work/test"
sort "$work/run" "$work/test" | uniq -d >"$work/twice"
[ ! -s "$work/twice" ] || fail "in more than one list: $(tr '\n' ' ' <"$work/twice")"
for list in run test; do
    [ -z "$(sort "$work/$list" | uniq -d)" ] || fail "named twice in the $list list"
done
echo "PASS: each package stands in one list"

# The files the two programs' build reads from the system, and the programs it runs.
ninja -C "$build" -t inputs vesperine songtool | grep '\.o$' >"$work/objects"
(cd "$build" && xargs ninja -t deps <"$work/objects") | awk '/^    \//{print $1}' | sort -u >"$work/files"
ninja -C "$build" -t commands vesperine songtool | tr ' ' '\n' | grep -E '^/usr/lib/.*\.(so|a)$' \
    | sort -u >>"$work/files" || true
tools=()
for exe in "$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")" \
    "$(sed -n 's/^CMAKE_COMMAND:[A-Z]*=//p' "$build/CMakeCache.txt")" \
    "$(sed -n 's/^CMAKE_MAKE_PROGRAM:[A-Z]*=//p' "$build/CMakeCache.txt")"; do
    # Each link of the chain (c++ -> alternatives -> g++ -> g++-12) is some package's file.
    while [ -n "$exe" ]; do
        tools+=("$exe")
        next=$(readlink "$exe" || true)
        [ -z "$next" ] && break
        case "$next" in /*) exe=$next ;; *) exe="$(dirname "$exe")/$next" ;; esac
    done
done
printf '%s\n' "${tools[@]}" >>"$work/files"
[ "$(grep -c '^/usr/include/' "$work/files")" -gt 0 ] || fail "no system headers found in $build's records"

# Owners of those files, asked of dpkg all at once: by the path as the build saw it, else by the
# real path, else (merged /usr) without /usr. Files that no package owns are left out.
: >"$work/found"
cp "$work/files" "$work/left"
for variant in cat 'xargs -d \n realpath -m' 'sed s,^/usr,,'; do
    $variant <"$work/left" | sort -u >"$work/ask"
    xargs -d '\n' dpkg -S <"$work/ask" 2>/dev/null >>"$work/found" || true
    sed 's/^.*: //' "$work/found" | sort -u >"$work/owned"
    paste -d '\t' "$work/left" <($variant <"$work/left") | awk -F '\t' 'NR == FNR { owned[$0] = 1; next } !($2 in owned) { print $1 }' \
        "$work/owned" - >"$work/next"
    mv "$work/next" "$work/left"
done
sed 's/: .*//' "$work/found" | tr ',' '\n' | sed 's/^ *//; s/:amd64$//' | sort -u >"$work/owners"

while read -r p; do
    grep -qxF "$p" "$work/owners" || fail "$p is in the run list, but the programs' build reads or runs none of its files"
done < <(comm -23 "$work/run" "$work/runtime")
echo "PASS: every build package of the run list is used by the programs' build"

# Whatever the run list brings along: its packages and, recursively, what they depend on.
apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances $(cat "$work/run") 2>/dev/null | sed -n 's/^ *\(Pre\)\{0,1\}Depends: //p; /^[a-z0-9]/p' \
    | sed 's/[<>].*//; s/:any$//; s/:amd64$//' | sort -u >"$work/closure"
cat "$work/run" >>"$work/closure"
sort -u -o "$work/closure" "$work/closure"
# The base system is there before any list: essential and required packages.
dpkg-query -W -f='${Package} ${Essential} ${Priority}\n' | awk '$2 == "yes" || $3 == "required" {print $1}' \
    >>"$work/closure"
missing=$(comm -23 "$work/owners" <(sort -u "$work/closure") || true)
[ -z "$missing" ] || fail "the programs' build uses packages the run list does not bring: $(echo $missing)"
echo "PASS: the run list brings every package whose files the programs' build uses"

#!/usr/bin/env bash
# Installs the Debian 12 packages that are missing; does nothing when they are there.
#   deps.sh run    what building and running the programs needs (scripts/start.sh)
#   deps.sh test   that, and what the tests, the fuzzers, the package checks and the Windows build
#                  need on top (scripts/test.sh); also the default
#   deps.sh --list run|test|runtime
#                  prints one list, one package per line, and installs nothing
# Every package stands in one list only; tests/packaging/deps_test.sh checks the lists.
set -euo pipefail

# Building the window program and songtool.
run=(
    cmake ninja-build g++
    # song sources (the built-in song is compiled from one during the build)
    libyaml-cpp-dev
    # songtool's command line (header-only; the Windows build takes the same headers)
    libcli11-dev
    # songtool info --sizes: the image's size packed by xz
    liblzma-dev
    # real-time output through ALSA
    libasound2-dev
    # the window (FLTK on X11, XInput2 for the global Escape key)
    libfltk1.3-dev libxi-dev
)
# What the programs need when they run, beyond the libraries the build links: part of the run
# list, but used by no build step.
runtime=(
    # ALSA's default device reaching a PulseAudio or PipeWire server
    libasound2-plugins
    # a font for the window's labels where the desktop has none (a bare X server, Xvfb)
    fonts-dejavu-core
)
test=(
    pkg-config libgtest-dev sox python3
    # the sound server the tests capture the output from
    pulseaudio pulseaudio-utils
    # the window's end-to-end test: a virtual X server, a window manager, a mouse and a camera
    xvfb xauth x11-utils xdotool openbox imagemagick
    # the fuzzers (clang's libFuzzer and sanitizers; llvm-14 for their coverage) and the soak's load
    clang libclang-rt-14-dev llvm-14 stress-ng
    # the Debian package: its tools, the icon's pixel sizes, and the checks of what it installs
    dpkg-dev file librsvg2-bin desktop-file-utils lintian man-db
    # the Windows programs: cross compiler (posix threads, for std::thread) and Wine for their tests
    g++-mingw-w64-x86-64-posix wine wine64
    # the Windows zip's test
    unzip
    # the web page's WebAssembly modules (Emscripten; its Node runs their tests) and the browser
    # its test drives
    emscripten chromium
    # the plug-in: the DISTRHO Plugin Framework's sources, and the LV2 host library, its headers
    # and lv2ls for the plug-in's tests
    dpf-source liblilv-dev lv2-dev lilv-utils
    # the plug-in's window: OpenGL's headers, and Mesa's software OpenGL for its screenshot
    # under the virtual X server
    libgl-dev libgl1-mesa-dri
    # a real DAW that plays the installed plug-in headless (its Lua session tool)
    ardour
)

if [ "${1:-}" = --list ]; then
    case "${2:-}" in
        run) printf '%s\n' "${run[@]}" "${runtime[@]}" ;;
        runtime) printf '%s\n' "${runtime[@]}" ;;
        test) printf '%s\n' "${test[@]}" ;;
        *) echo "usage: deps.sh [run|test] | --list run|test|runtime" >&2; exit 2 ;;
    esac
    exit 0
fi
case "${1:-test}" in
    run) packages=("${run[@]}" "${runtime[@]}") ;;
    test) packages=("${run[@]}" "${runtime[@]}" "${test[@]}") ;;
    *) echo "usage: deps.sh [run|test] | --list run|test|runtime" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# The browser test installs puppeteer-core with npm: some Node packages bring it (and conflict
# with Debian's), Debian's nodejs does not.
if [ "${1:-test}" = test ] && ! command -v npm >/dev/null; then missing+=(npm); fi
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"

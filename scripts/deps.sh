#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need; does nothing when they are there.
set -euo pipefail
packages=(
    cmake ninja-build g++ pkg-config libgtest-dev libyaml-cpp-dev sox python3
    # songtool info --sizes: the image's size packed by xz
    liblzma-dev
    # real-time output through ALSA, and the sound server the tests capture it from
    libasound2-dev libasound2-plugins pulseaudio pulseaudio-utils
    # the window (FLTK on X11, XInput2 for the global Escape key)
    libfltk1.3-dev libxi-dev fonts-dejavu-core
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
    # the plug-in: the DISTRHO Plugin Framework's sources, and the LV2 host library, its headers
    # and lv2ls for the plug-in's tests
    dpf-source liblilv-dev lv2-dev lilv-utils
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need; does nothing when they are there.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libgtest-dev libyaml-cpp-dev sox python3)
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

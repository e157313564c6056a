#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need, when they are missing.
# With the argument `windows`, those of the Windows build too.
set -euo pipefail
pkgs=(build-essential cmake pkg-config libsdl2-dev libpng-dev googletest libgtest-dev
      libgmock-dev libbenchmark-dev libpugixml-dev nlohmann-json3-dev zlib1g-dev libzstd-dev libimagequant-dev clang libclang-rt-14-dev xvfb xauth xdotool
      tiled)  # tiled: its tmxrasterizer checks that our Tiled export reads in Tiled itself
# `scripts/deps.sh windows`: also what the Windows build and its tests under wine need
# (mingw-w64 with posix threads, zlib for it, wine64, and dpkg-dev for apt-get source).
if [ "${1:-}" = windows ]; then
  pkgs+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
         libz-mingw-w64-dev wine64 dpkg-dev zip)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

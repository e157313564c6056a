#!/usr/bin/env bash
# `make windows`: kado16.exe, kado32.exe and trvtool.exe for 64-bit Windows, cross-built
# with mingw-w64 into build-win (with the assets and demo projects, made by the Windows
# programs under wine). The libraries come from Debian's source packages
# (scripts/windows-deps.sh), built once and kept in build-win/deps.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
scripts/deps.sh windows
JOBS=$jobs scripts/windows-deps.sh build-win
# The Linux build, when there is one, is what the byte comparison test holds them against.
linux=()
[ -x build/kado16 ] && linux=(-DTRV_LINUX_BUILD="$PWD/build")
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release "${linux[@]}" >/dev/null
cmake --build build-win -j"$jobs"

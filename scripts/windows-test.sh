#!/usr/bin/env bash
# The Windows programs, built with mingw-w64 (scripts/windows.sh) and tested under wine64
# in a fresh prefix: the unit suites, the end-to-end scripts, the byte comparison with the
# Linux build in build/, and the window tests under Xvfb. Part of `make test`.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
echo "== Windows build and tests under wine"
JOBS=$jobs scripts/windows.sh
export WINEPREFIX=$PWD/build-win/wine-ci
wineserver=/usr/lib/wine/wineserver
"$wineserver" -k 2>/dev/null || true
rm -rf "$WINEPREFIX" "$WINEPREFIX.lock"
# One first start makes the prefix, with a time limit: a wine that hangs fails the stage
# instead of holding up the run.
timeout 300 scripts/wine-run.sh cmd /c exit 0 || { echo "wine does not start (wineboot failed)" >&2; exit 1; }
status=0
ctest --test-dir build-win --output-on-failure -j"$jobs" --timeout 900 || status=$?
"$wineserver" -k 2>/dev/null || true
exit "$status"

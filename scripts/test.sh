#!/usr/bin/env bash
# The whole suite: the normal build, the sanitizer build and short fuzz runs, all through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
# JOBS=N (as `make test JOBS=N` passes it) caps the parallel builds and tests.
jobs=${JOBS:-$(nproc)}
case $jobs in
  ''|*[!0-9]*|0) echo "JOBS must be a positive number, not '$jobs'" >&2; exit 2 ;;
esac
scripts/deps.sh windows

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

# The Windows programs under wine: a stage of its own, with its own time in the log.
windows_start=$SECONDS
JOBS=$jobs scripts/windows-test.sh
echo "== Windows stage: $((SECONDS - windows_start)) s"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTRV_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRV_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz -j"$jobs"
ctest --test-dir build-fuzz --output-on-failure -j"$jobs" -L fuzz

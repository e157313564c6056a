#!/usr/bin/env bash
# Starts an editor in its demo project (build/demo/<program>), a working copy that the
# build fills once and never overwrites, so your edits survive rebuilds.
set -euo pipefail
cd "$(dirname "$0")/.."
prog=${1:-kado16}; shift || true
dir=build/demo/$prog
[ -d "$dir" ] || { echo "no demo project at $dir (run make build)" >&2; exit 1; }
cd "$dir"
exec "../../$prog" "$@"

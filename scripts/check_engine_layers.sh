#!/usr/bin/env bash
# The renderer, the resource loaders and the keyboard sit below the script interpreter:
# files in engine/world, engine/resources and engine/core/keyboard* never include its
# headers (nor torvane.h, which includes them all).
set -euo pipefail
cd "$(dirname "$0")/.."
bad=$(grep -nE '^\s*#\s*include\s*["<]([^">]*/)?(script/[^">]*|torvane\.h)[">]' \
        -r engine/world engine/resources engine/core/keyboard* 2>/dev/null || true)
if [ -n "$bad" ]; then
  echo "the script unit included below it:"; echo "$bad"; exit 1
fi
echo "layers ok: world/, resources/ and the keyboard do not include script/"

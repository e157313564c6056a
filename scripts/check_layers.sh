#!/usr/bin/env bash
# The engine, the editor and the format code never see SDL or libpng's window-side
# headers: only the platform layer talks to the machine.
set -euo pipefail
cd "$(dirname "$0")/.."
bad=$(grep -rlE '#\s*include\s*[<"]SDL' engine editor formats tools 2>/dev/null || true)
if [ -n "$bad" ]; then
  echo "SDL included outside platform/:"; echo "$bad"; exit 1
fi
echo "layers ok: SDL only in platform/"

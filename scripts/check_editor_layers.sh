#!/usr/bin/env bash
# The editor's model (the document, its history, its files) never sees the interface:
# nothing in editor/model includes a header of editor/ui, directly or by its old path.
set -euo pipefail
cd "$(dirname "$0")/.."
bad=$(grep -rnE '#\s*include\s*"editor/(ui/|kado\.h|tools\.h)' editor/model 2>/dev/null || true)
if [ -n "$bad" ]; then
  echo "editor/model includes the interface:"; echo "$bad"; exit 1
fi
echo "layers ok: editor/model never includes editor/ui"

#!/usr/bin/env bash
# The examples of docs/automation.md, run as written in a fresh copy of the kado16 demo
# project, in the order a reader meets them: input scripts (```text blocks whose first
# line is "# NAME"), commands (```sh, run from the directory that holds my-project) and
# transcripts (```console: "$ command" in my-project, then exactly what it prints).
# Blocks marked ```sh-window need a window and a person; they are listed, not run.
set -u

source "$(dirname "$0")/check.bash"

work=$(mktemp -d /tmp/kado-docs-XXXXXX)
trap 'rm -rf "$work"' EXIT
proj="$work/my-project"
mkdir -p "$proj"
cp "$SRC_DIR"/demo/kado16/* "$BUILD_DIR"/assets/kado16/* "$proj/" 2>/dev/null
(cd "$proj" && "${MAKEDEMO16:-$BUILD_DIR/makedemo16}" > /dev/null) || { echo "FAIL makedemo16"; exit 1; }
cp "$proj/GAME.map" "$work/demo.map"

# The programs under the names the docs use.
bin="$work/bin"
mkdir -p "$bin"
ln -s "$KADO16" "$bin/kado16"
ln -s "$KADO32" "$bin/kado32"
ln -s "$TRVTOOL" "$bin/trvtool"
export PATH="$bin:$PATH"

# Split the page into blocks: blocks/N.KIND holds the body of the N-th fenced block.
blocks="$work/blocks"
mkdir -p "$blocks"
python3 - "$SRC_DIR/docs/automation.md" "$blocks" <<'PY'
import sys
text = open(sys.argv[1], encoding="utf-8").read().split("\n")
n, kind, body = 0, None, []
for line in text:
    if kind is None and line.startswith("```"):
        kind = line[3:].strip() or "plain"
        body = []
    elif kind is not None and line.startswith("```"):
        n += 1
        open(f"{sys.argv[2]}/{n:03d}.{kind}", "w", encoding="utf-8").write("\n".join(body) + "\n")
        kind = None
    elif kind is not None:
        body.append(line)
PY

ran=0
for f in "$blocks"/*; do
    kind=${f##*.}
    case $kind in
    text)
        name=$(head -1 "$f" | sed -n 's/^# *\([A-Za-z0-9_.-]*\).*/\1/p')
        [ -n "$name" ] && cp "$f" "$proj/$name"
        ;;
    sh)
        check "example $(basename "$f"): $(tr '\n' ';' < "$f")" \
            bash -e -c "cd '$work' && { $(cat "$f"); } > '$work/last.out' 2>&1"
        ran=$((ran + 1))
        ;;
    console)
        cmd=$(head -1 "$f" | sed -n 's/^\$ //p')
        tail -n +2 "$f" > "$work/want.txt"
        (cd "$proj" && bash -c "$cmd" > "$work/got.txt" 2>&1)
        check "transcript $(basename "$f"): $cmd" cmp -s "$work/want.txt" "$work/got.txt"
        ran=$((ran + 1))
        ;;
    sh-window)
        echo "skip $(basename "$f") (needs a window): $(head -1 "$f")"
        ;;
    esac
done
check "the page has examples to run" [ "$ran" -ge 3 ]

# What the paint example says it does: a cell painted, the map saved over the old one.
check "paint.txt snapped both pictures" [ -f "$proj/painted.png" -a -f "$proj/saved.png" ]
check "saved over the old map (FILE EXISTS answered), kept as GAME.map.bak" [ -f "$proj/GAME.map.bak" ]
check "the saved map holds the painted cell" bash -c "! cmp -s '$proj/GAME.map' '$work/demo.map'"
check "trvtool reads the saved map" bash -c "trvtool map info '$proj/GAME.map' | grep -q '^width: 48'"
check "the batch run's report is the final text screen" grep -q 'Torvane' "$proj/report.txt"

exit $fail

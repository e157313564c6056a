#!/usr/bin/env bash
# The start-up script end to end: kado16 headless in a scratch project whose
# autoexec.trv prints, binds keys, posts an event line and loads a map. Checked through
# the printed text screen, the files the bound keys write and a snapped frame.
set -u

source "$(dirname "$0")/check.bash"
has() { grep -qF -- "$2" "$1"; }
hasnt() { ! grep -qF -- "$2" "$1"; }

work=$(mktemp -d /tmp/kado-script-e2e-XXXXXX)
trap 'rm -rf "$work"' EXIT

assets="$BUILD_DIR/assets/kado16"
demo="$BUILD_DIR/demo/kado16"
for f in "$assets/KADO.DFP" "$assets/TILES.XAS" "$assets/PALETTE.COL" "$demo/GAME.map"; do
    [ -f "$f" ] || { echo "missing $f (build the assets and the demo first)"; exit 1; }
done

project() {  # project DIR: a fresh project directory with the editor's files
    rm -rf "$1"
    mkdir -p "$1"
    cp "$assets/KADO.DFP" "$assets/TILES.XAS" "$assets/PALETTE.COL" "$1/"
    cp "$demo/GAME.map" "$1/level.map"
}

run() {  # run DIR INPUT [PARAMS...]: kado16 headless; stdout to DIR/out.txt
    local dir=$1 input=$2
    shift 2
    printf '%b' "$input" > "$dir/input.txt"
    (cd "$dir" && "$KADO16" --headless --input input.txt "$@" > out.txt 2> err.txt)
}

# ---- 1. a failing start-up: the console lines and the report in the text screen ----
p="$work/fail"
project "$p"
cat > "$p/autoexec.trv" <<'EOF'
// The report box covers the first console rows; these keep the lines below it.
ECHO("-");ECHO("-");ECHO("-")
SET_PROJECTNAME("E2E Project")
ECHO("Hello designer")       // a comment
BIND(f10,"halt")
IF_PARAM(VERBOSE)
ECHO("verbose on")
END
LOADMAP(FALSE,"nope.map")
ECHO("never shown")
EOF
run "$p" 'wait 5\n' -verbose
check "a failing map load ends the program with exit code 0" test $? -eq 0
out="$p/out.txt"
check "project name in the start-up box" has "$out" "Project Name : E2E Project"
check "running script named in the box" has "$out" "GCode linking: autoexec.trv"
check "ECHO writes to the console" has "$out" "Hello designer"
check "BIND reports the table's key name" has "$out" "Binding key : F10 with HALT"
check "IF_PARAM sees -verbose" has "$out" "verbose on"
check "the map loader's message is reported" has "$out" "Error MSG   : Couldn't spawn map nope.map"
check "nothing runs after the failure" hasnt "$out" "never shown"

run "$p" 'wait 5\n'
check "IF_PARAM block skipped without the parameter" hasnt "$p/out.txt" "verbose on"

# ---- 2. an unknown command names its line --------------------------------------------
p="$work/unknown"
project "$p"
printf 'ECHO("one")\n\nLOADSOUND("x.voc")\n' > "$p/autoexec.trv"
run "$p" 'wait 5\n'
check "unknown command ends with exit code 0" test $? -eq 0
check "unknown command reported with its line" has "$p/out.txt" \
    "Error MSG   : unidentified command (LOADSOUND) on line:3"
check "report names the lookup" has "$p/out.txt" "Last Proc   : GetCommandCode"

# ---- 3. a good start-up: bound keys, an event line, a loaded map ---------------------
snapregion() {  # snapregion DIR PNG X Y [W H]: the pixel bytes of W x H (63 x 6) at (X, Y)
    printf 'frame 0 %d %d %d %d 0 0 0\n' "$3" "$4" "${5:-63}" "${6:-6}" > "$1/region.txt"
    "$TRVTOOL" xas frompng "$1/$2" "$1/region.xas" --layout "$1/region.txt" > /dev/null || return 1
    od -An -tu1 -v -j18 "$1/region.xas" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'
}

p="$work/good"
project "$p"
cat > "$p/autoexec.trv" <<'EOF'
{* A project's start-up script:
   keys, an event line and the map. *}
SET_LIBRARY("KADO.DFP")
BIND(F10,"HALT");BIND(F9,"SCREENSHOT")
ADDEVENT("HELLO E2E")
LOADMAP(FALSE,"level.map")
EOF
run "$p" 'frames 3\nsnap event.png\nkey F9\nwait 20\nkey F10\nwait 20\n'
check "the HALT key ends with exit code 0" test $? -eq 0
check "the HALT key's report" has "$p/out.txt" "User pressed HALT key"
check "the HALT key's procedure" has "$p/out.txt" "Halt request"
check "the SCREENSHOT key wrote screen00.pcx" test -s "$p/screen00.pcx"
check "the event line was snapped" test -s "$p/event.png"

# The same start without the event line: only the event's place differs.
q="$work/quiet"
project "$q"
grep -v ADDEVENT "$p/autoexec.trv" > "$q/autoexec.trv"
run "$q" 'frames 3\nsnap event.png\n'
with=$(snapregion "$p" event.png 5 7)
without=$(snapregion "$q" event.png 5 7)
check "event region read" test -n "$with" -a -n "$without"
check "the event line is drawn at (5, 7)" test "$with" != "$without"
below_with=$(snapregion "$p" event.png 5 60)
below_without=$(snapregion "$q" event.png 5 60)
check "the frames agree under the event lines" \
    test -n "$below_with" -a "$below_with" = "$below_without"

# ---- 4. kado32: a key bound to the registers display ---------------------------------
assets32="$BUILD_DIR/assets/kado32"
r="$work/registers"
mkdir -p "$r"
cp "$assets32/KADO.DFP" "$assets32/TILES.XAS" "$assets32/PALETTE.COL" "$r/"
printf 'BIND(F6,"REGISTERS")\n' > "$r/autoexec.trv"
(cd "$r" && printf 'frames 3\nsnap off.png\nkey F6\nframes 3\nsnap on.png\n' > input.txt &&
    "$KADO32" --headless --input input.txt > out.txt 2> err.txt)
check "kado32 ends normally after the input" test $? -eq 0
edge="246 246 246 246 246 246"
# (The player-start marker covers the display's top left corner.)
check "registers display off before the key" test "$(snapregion "$r" off.png 80 40 1 6)" != "$edge"
check "the key shows the registers display's right edge" \
    test "$(snapregion "$r" on.png 80 40 1 6)" = "$edge"
check "and its bottom edge" test "$(snapregion "$r" on.png 50 69 6 1)" = "$edge"
check "black inside" test "$(snapregion "$r" on.png 72 40 6 1)" = "0 0 0 0 0 0"

exit $fail

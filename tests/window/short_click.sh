#!/usr/bin/env bash
# A click and a key press that begin and end between two frame ticks (xdotool's click and
# key send both at once, as touchpad taps and remote desktops do) still reach kado16 in a
# real window (run under Xvfb): the click paints a cell, the key gives it a block type.
# The map is then saved and quit with held presses, and the saved bytes are checked.
set -euo pipefail
: "${KADO16:?}" "${BUILD_DIR:?}"

work=$(mktemp -d /tmp/kado-window-XXXXXX)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; cat "$work/err.txt" 2>/dev/null || true; exit 1; }
cp "$BUILD_DIR"/assets/kado16/KADO.DFP "$BUILD_DIR"/assets/kado16/TILES.XAS "$BUILD_DIR"/assets/kado16/PALETTE.COL "$work"/
printf '\x08GAME.MAP\x08KADO.DFP\x09TILES.XAS\x0cPARALLAX.XAS\x0bPALETTE.COL\x00\x00\x00\x01' > "$work/kado.cfg"

cd "$work"
unset SDL_VIDEODRIVER
"$KADO16" --scale 2 --no-aspect > out.txt 2> err.txt &
pid=$!
wid=
for _ in $(seq 100); do
    wid=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1) || true
    [ -n "$wid" ] && break
    sleep 0.1
done
[ -n "$wid" ] || fail "no window"
sleep 5  # start picture, logo and fades
xdotool windowfocus --sync "$wid" 2>/dev/null || true

# Screen pixel (x, y) of the 320x200 picture: the window shows it twice as large.
at() { xdotool mousemove --window "$wid" $(( $1 * 2 + 1 )) $(( $2 * 2 + 1 )); sleep 0.15; }
# Held presses, several frames long, for the steps that are not under test.
click() { at "$1" "$2"; xdotool mousedown 1; sleep 0.12; xdotool mouseup 1; sleep 0.3; }
key() { for k in "$@"; do xdotool keydown "$k"; sleep 0.06; xdotool keyup "$k"; sleep 0.12; done; }

# Under test: press and release sent back to back, over cell (2, 2).
at 40 40
xdotool click 1
sleep 0.3
xdotool key 7
sleep 0.3

# Save as JOB with the title WIN, then quit through the menu.
key F2; click 311 24
key BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace j o b Return
sleep 0.2
key BackSpace w i n Return
sleep 0.5
click 10 10  # closes "MAP SAVED..."
click 311 104; click 148 110
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the editor did not quit"
wait "$pid" || fail "exit status $?"
pid=

[ -f JOB.map ] || fail "no JOB.map"
byte() { od -An -tu1 -j "$2" -N1 "$1" | tr -d ' '; }
# Cell (2, 2): 17 + 2 * (2 * 16 + 2).
[ "$(byte JOB.map 85)" = 1 ] || fail "the short click painted nothing: tile $(byte JOB.map 85)"
[ "$(byte JOB.map 86)" = 7 ] || fail "the short key set no block type: $(byte JOB.map 86)"
[ "$(byte JOB.map 87)" = 0 ] || fail "the click painted past its cell"
echo "short click and key done"

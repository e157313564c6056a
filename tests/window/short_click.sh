#!/usr/bin/env bash
# A click and a key press that begin and end between two frame ticks (xdotool's click and
# key send both at once, as touchpad taps and remote desktops do) still reach kado16 in a
# real window (run under Xvfb): the click paints a cell, the key gives it a block type.
# The map is then saved and quit with held presses, and the saved bytes are checked.
set -euo pipefail
source "$(dirname "$0")/kado_window.bash"
printf '\x08GAME.MAP\x08KADO.DFP\x09TILES.XAS\x0cPARALLAX.XAS\x0bPALETTE.COL\x00\x00\x00\x01' > "$work/kado.cfg"
start_kado16
fail() { echo "FAIL: $*"; cat "$work/err.txt" 2>/dev/null || true; exit 1; }

# Under test: press and release sent back to back, over cell (2, 2).
at 40 40
xdotool click 1
sleep 0.3
xdotool key 7
sleep 0.3

# Save as JOB with the title WIN, then quit through the menu (held presses).
save_job_and_quit

[ -f JOB.map ] || fail "no JOB.map"
# Cell (2, 2): 17 + 2 * (2 * 16 + 2).
[ "$(byte JOB.map 85)" = 1 ] || fail "the short click painted nothing: tile $(byte JOB.map 85)"
[ "$(byte JOB.map 86)" = 7 ] || fail "the short key set no block type: $(byte JOB.map 86)"
[ "$(byte JOB.map 87)" = 0 ] || fail "the click painted past its cell"
echo "short click and key done"

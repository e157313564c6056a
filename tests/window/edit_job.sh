#!/usr/bin/env bash
# A whole small editing job in a real kado16 window (run under Xvfb), driven by xdotool:
# paint a cell, set its block type, fill the rest of the map, take a stamp and paint it,
# place an object, add a light, save through the menu and its dialogs, quit. Then the
# files on disk are checked.
set -euo pipefail
source "$(dirname "$0")/kado_window.bash"
printf 'COIN.XAS\r\n' > "$work/OBJECTS.TXT"
# The library named in lower case: kado16 offers no objects from one named "KADO.DFP".
printf '\x08GAME.MAP\x08kado.dfp\x09TILES.XAS\x0cPARALLAX.XAS\x0bPALETTE.COL\x00\x00\x00\x01' > "$work/kado.cfg"
start_kado16
# Paint cell (2, 2) with tile 1 and give it block type 7.
at 40 40; xdotool mousedown 1; sleep 0.2; xdotool mouseup 1; sleep 0.2
key 7
# Ctrl+click: every other cell (tile 0, block type 0) becomes tile 1, also those below the screen.
xdotool keydown ctrl; sleep 0.1
click 136 24
xdotool keyup ctrl; sleep 0.1
# Ctrl+right drag over cells (2, 2) and (3, 2) takes them as a stamp; a click paints it at (10, 10).
at 40 40; xdotool keydown ctrl; sleep 0.1; xdotool mousedown 3; sleep 0.15
at 56 40; xdotool mouseup 3; sleep 0.15; xdotool keyup ctrl; sleep 0.1
click 168 168
key Escape  # the brush is one tile again
# Place a coin at map pixel (100, 60): F3, the first name, a click; a right click ends placing.
key F3; click 250 3; click 100 60; rclick 10 150; key Escape
# A light from (32, 100) to (96, 150), brightness 10, type 0.
key F2; click 296 88; click 32 100; click 96 150
key 1 0 Return; sleep 0.2; key 0 Return; sleep 0.3
key Escape
# Save as JOB with the title WIN, then quit through the menu.
save_job_and_quit

fail() { echo "FAIL: $*"; exit 1; }
[ -f JOB.map ] || fail "no JOB.map"
[ -f JOB.dat ] || fail "no JOB.dat"
[ "$(word JOB.map 9)" = 15 ] || fail "width"
# Cell (2, 2): 17 + 2 * (2 * 16 + 2).
[ "$(byte JOB.map 85)" = 1 ] || fail "painted tile: $(byte JOB.map 85)"
[ "$(byte JOB.map 86)" = 7 ] || fail "block type: $(byte JOB.map 86)"
# The fill reached cell (14, 14), below the screen: 17 + 2 * (14 * 16 + 14).
[ "$(byte JOB.map 493)" = 1 ] || fail "filled tile: $(byte JOB.map 493)"
[ "$(byte JOB.map 17)" = 1 ] || fail "filled corner: $(byte JOB.map 17)"
# The stamp: cell (10, 10) as (2, 2) (tile 1, block type 7), cell (11, 10) as (3, 2).
[ "$(byte JOB.map 357)" = 1 ] && [ "$(byte JOB.map 358)" = 7 ] || fail "stamp cell (10, 10)"
[ "$(byte JOB.map 389)" = 1 ] && [ "$(byte JOB.map 390)" = 0 ] || fail "stamp cell (11, 10)"
[ "$(byte JOB.map 326)" = 0 ] && [ "$(byte JOB.map 422)" = 0 ] || fail "the stamp's top-left cell is the one under the pointer"
[ "$(head -c 544 JOB.map | tail -c 3)" = WIN ] || fail "title"
[ "$(word JOB.map 572)" = 1 ] || fail "light count: $(word JOB.map 572)"
[ "$(word JOB.map 574)" = 32 ] && [ "$(word JOB.map 576)" = 100 ] && [ "$(word JOB.map 578)" = 96 ] \
    && [ "$(word JOB.map 580)" = 150 ] || fail "light corners"
[ "$(byte JOB.map 583)" = 10 ] || fail "light brightness"
[ "$(tail -c 28 JOB.map)" = "--[ Map created with KADO ]-" ] || fail "trailer"
# JOB.dat: 1 type "COIN.XAS", 1 object at (100, 60) of type 1.
[ "$(stat -c %s JOB.dat)" = 19 ] || fail "JOB.dat size $(stat -c %s JOB.dat)"
[ "$(head -c 9 JOB.dat | tail -c 8)" = COIN.XAS ] || fail "type name"
[ "$(byte JOB.dat 13)" = 1 ] && [ "$(word JOB.dat 14)" = 100 ] && [ "$(word JOB.dat 16)" = 60 ] \
    && [ "$(byte JOB.dat 18)" = 1 ] || fail "placed object"
[ "$(head -c 4 kado.cfg | tail -c 3)" = JOB ] || fail "kado.cfg names the map"
echo "edit job done"

#!/usr/bin/env bash
# The demo projects to Tiled and back: export, import, the same bytes, the same picture
# from the engine's own renderer, an edit made in the TMX arriving in the map, and a
# clean `trvtool check` of the project with the imported maps in it.
set -u

source "$(dirname "$0")/check.bash"
has() { grep -qF -- "$2" "$1"; }

work=$(mktemp -d /tmp/kado-interop-e2e-XXXXXX)
trap 'rm -rf "$work"' EXIT

for ts in 16 32; do
    demo="$BUILD_DIR/demo/kado$ts"
    [ -f "$demo/GAME.map" ] || { echo "missing $demo/GAME.map (build the demo$ts target first)"; exit 1; }
    p="$work/kado$ts"
    mkdir -p "$p"
    cp "$demo"/* "$p/"
    cd "$p" || exit 1

    check "kado$ts: export" "$TRVTOOL" map export GAME.map tiled/game.tmx
    check "kado$ts: tile sets beside the TMX" test -s tiled/game-tiles.png -a -s tiled/game-tiles.tsx \
        -a -s tiled/game-blocktypes.png -a -s tiled/game-blocktypes.tsx
    check "kado$ts: import" "$TRVTOOL" map import tiled/game.tmx LEVEL2.MAP
    check "kado$ts: the same map bytes" cmp -s GAME.map LEVEL2.MAP
    check "kado$ts: the same .dat bytes" cmp -s GAME.dat LEVEL2.dat

    # The engine loads the imported map and draws the same picture.
    "$TRVTOOL" map render GAME.map a.png --tilesize "$ts" 2>/dev/null
    "$TRVTOOL" map render LEVEL2.MAP b.png --tilesize "$ts" 2>/dev/null
    check "kado$ts: the engine draws the import as the original" cmp -s a.png b.png

    # A picture of every level at once, each as the one-map form draws it.
    check "kado$ts: render --out" "$TRVTOOL" map render --out pictures GAME.map LEVEL2.MAP --tilesize "$ts"
    check "kado$ts: one picture per map" cmp -s pictures/GAME.png a.png
    check "kado$ts: named after the map" cmp -s pictures/LEVEL2.png b.png
    mkdir -p sub
    cp GAME.map sub/
    check "kado$ts: two maps of one name are refused" \
        bash -c "! '$TRVTOOL' map render --out twice GAME.map sub/GAME.map 2>/dev/null && test ! -e twice"
    rm -rf sub

    # An edit in Tiled: the player start moved one cell right, the title changed.
    x=$(sed -n 's/.*type="player_start" x="\([0-9]*\)".*/\1/p' tiled/game.tmx)
    sed -e "s/type=\"player_start\" x=\"$x\"/type=\"player_start\" x=\"$((x + ts))\"/" \
        -e 's/name="title" value="[^"]*"/name="title" value="EDITED IN TILED"/' tiled/game.tmx >tiled/edited.tmx
    check "kado$ts: import of an edited map" "$TRVTOOL" map import tiled/edited.tmx LEVEL3.MAP
    "$TRVTOOL" map info GAME.map >info1.txt
    "$TRVTOOL" map info LEVEL3.MAP >info3.txt
    px=$(sed -n 's/^player_start: \([0-9]*\),.*/\1/p' info1.txt)
    check "kado$ts: the player start moved" has info3.txt "player_start: $((px + 1)),"
    check "kado$ts: the title changed" has info3.txt "title: EDITED IN TILED"

    check "kado$ts: check finds nothing to fix" "$TRVTOOL" check . >/dev/null
    # A tile the tile set has no picture for, painted in Tiled.
    awk '!done && /<data encoding="csv">/ { print; getline; sub(/^[0-9]+,/, "250,"); done = 1 } { print }' \
        tiled/game.tmx >tiled/bad.tmx
    "$TRVTOOL" map import tiled/bad.tmx LEVEL4.MAP
    "$TRVTOOL" check . >check.txt
    check "kado$ts: check reports the tile without a picture" has check.txt "LEVEL4.MAP: tile 249 has no picture"

    if command -v tmxrasterizer >/dev/null 2>&1; then
        QT_QPA_PLATFORM=offscreen tmxrasterizer tiled/game.tmx tiled.png >/dev/null 2>&1
        check "kado$ts: Tiled's renderer reads the export" test -s tiled.png
    else
        echo "skip kado$ts: tmxrasterizer not installed (Debian package tiled)"
    fi
done

exit $fail

#!/usr/bin/env bash
# The demo's terrain to Tiled and back: `map export` writes the tile set's TSX, `terrain
# export` puts the terrain sets into it as Wang sets, Tiled itself reads and re-saves it
# without a word, and `terrain import` of Tiled's file gives the same terrain file.
set -u

source "$(dirname "$0")/check.bash"

work=$(mktemp -d /tmp/kado-terrain-e2e-XXXXXX)
trap 'rm -rf "$work"' EXIT
# Qt wants a runtime directory of its own, readable by us alone.
mkdir -m 700 "$work/xdg"

for ts in 16 32; do
    demo="$BUILD_DIR/demo/kado$ts"
    [ -f "$demo/GAME.map" ] || { echo "missing $demo/GAME.map (build the demo$ts target first)"; exit 1; }
    p="$work/kado$ts"
    mkdir -p "$p"
    cp "$demo"/* "$p/"
    cp "$SRC_DIR/demo/kado$ts/tiles.terrain" "$p/"
    cd "$p" || exit 1

    check "kado$ts: map export" "$TRVTOOL" map export GAME.map tiled/game.tmx
    check "kado$ts: terrain export" "$TRVTOOL" terrain export tiles.terrain tiled/game-tiles.tsx
    check "kado$ts: the TSX has the Wang set" grep -q '<wangset name="GROUND" type="corner" tile="79">' tiled/game-tiles.tsx
    check "kado$ts: and the variant's probability" grep -q '<tile id="94" probability="0.25"' tiled/game-tiles.tsx
    src=tiled/game-tiles.tsx
    if command -v tiled >/dev/null; then
        QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/xdg" tiled --export-tileset tiled/game-tiles.tsx tiled/resaved.tsx \
            >tiled.out 2>&1
        check "kado$ts: Tiled re-saves the tile set" test -s tiled/resaved.tsx
        check "kado$ts: without a warning" test ! -s tiled.out
        [ -s tiled.out ] && cat tiled.out
        src=tiled/resaved.tsx
    else
        echo "skip kado$ts: tiled not installed (Debian package tiled)"
    fi
    check "kado$ts: terrain import" "$TRVTOOL" terrain import "$src" back.terrain
    check "kado$ts: the same terrain sets" diff <(grep -v '^#' tiles.terrain) <(grep -v '^#' back.terrain)
    # Exported twice, the Wang sets are replaced, not doubled.
    check "kado$ts: export again" "$TRVTOOL" terrain export back.terrain tiled/game-tiles.tsx
    check "kado$ts: one Wang set" test "$(grep -c '<wangset ' tiled/game-tiles.tsx)" = 1
done
exit $fail

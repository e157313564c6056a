#!/usr/bin/env bash
# The Windows programs under wine and the Linux build, played the same input scripts in
# copies of the same projects, leave the same bytes: maps, .dat, .bak, autosaves, snaps,
# screenshots, kado.cfg, the printed text screen; trvtool writes the same files.
# KADO16, KADO32 and TRVTOOL run the Windows programs; LINUX_BUILD is the Linux build.
set -u
: "${KADO16:?}" "${KADO32:?}" "${TRVTOOL:?}" "${BUILD_DIR:?}" "${LINUX_BUILD:?}"
source "$(dirname "$0")/../e2e/check.bash"

work=$(mktemp -d /tmp/kado-same-bytes-XXXXXX)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT

# Input script pieces, as the editor tests write them.
s=
line() { s+="$*"$'\n'; }
wait_() { line "wait $1"; }
mouse() { line "mouse $1 $2"; wait_ 2; }
click() { mouse "$1" "$2"; line "press left"; wait_ 3; line "release left"; wait_ 4; }
rclick() { mouse "$1" "$2"; line "press right"; wait_ 2; line "release right"; wait_ 3; }
key() { line "key $1"; wait_ 3; }
erase() { for _ in $(seq "$1"); do key BckSpace; done; }
typ() { line "type \"$1\""; wait_ 2; }
save_as() {  # SAVE MAP under $1 with an empty title; $2: answer YES to "exists"
    key Esc; key F2; click 311 24
    erase 12; typ "$1"; key Return
    erase 12; key Return; wait_ 5
    if [ -n "${2:-}" ]; then click 148 110; wait_ 5; fi
    click 10 10; key Esc
}

line "frames 3"
mouse 40 40; line "press left"; wait_ 3; mouse 56 40; wait_ 3; line "release left"; wait_ 3
key 7
line "keydown Ctrl"; wait_ 2; click 136 24; line "keyup Ctrl"; wait_ 2
line "snap painted.png"
key F3; click 250 3; click 100 60; rclick 10 150; key Esc
line "snap object.png"
save_as LVL
mouse 80 80; line "press left"; wait_ 3; line "release left"; wait_ 3
save_as LVL yes
mouse 120 120; line "press left"; wait_ 3; line "release left"; wait_ 3
wait_ 8500  # two minutes of unsaved edits: the autosave
key F9      # the demo's screenshot key
line "snap last.png"
key F2; click 311 104; click 148 110; wait_ 40; click 148 110; wait_ 40
script=$s

play() {  # play PROGRAM DIR
    cp "$work/input.txt" "$2/input.txt"
    (cd "$2" && "$1" --headless --input input.txt > out.txt 2> err.txt; echo "exit $?" >> out.txt)
}

# A run that ends with edits unsaved: its autosave stays.
s=
line "frames 3"
mouse 40 40; line "press left"; wait_ 3; line "release left"; wait_ 3
key F3; click 250 3; click 100 60; rclick 10 150; key Esc
wait_ 8500
autosave_script=$s

printf '%s' "$script" > "$work/input.txt"
for ts in 16 32; do
    win=KADO$ts
    mkdir -p "$work/linux$ts" "$work/windows$ts"
    cp -r "$LINUX_BUILD/demo/kado$ts/." "$work/linux$ts/"
    cp -r "$LINUX_BUILD/demo/kado$ts/." "$work/windows$ts/"
    play "$LINUX_BUILD/kado$ts" "$work/linux$ts"
    play "${!win}" "$work/windows$ts"
    for f in LVL.map LVL.dat LVL.map.bak LVL.dat.bak kado.cfg painted.png last.png out.txt; do
        check "kado$ts: the run wrote $f" test -s "$work/linux$ts/$f"
    done
    check "kado$ts: the same files with the same bytes" diff -r "$work/linux$ts" "$work/windows$ts"

    printf '%s' "$autosave_script" > "$work/input.txt"
    mkdir -p "$work/linux-autosave$ts" "$work/windows-autosave$ts"
    cp -r "$LINUX_BUILD/demo/kado$ts/." "$work/linux-autosave$ts/"
    cp -r "$LINUX_BUILD/demo/kado$ts/." "$work/windows-autosave$ts/"
    play "$LINUX_BUILD/kado$ts" "$work/linux-autosave$ts"
    play "${!win}" "$work/windows-autosave$ts"
    check "kado$ts: the run left its autosave" test -s "$work/linux-autosave$ts/GAME.MAP.autosave"
    check "kado$ts: the same autosave files" diff -r "$work/linux-autosave$ts" "$work/windows-autosave$ts"
    printf '%s' "$script" > "$work/input.txt"
done

# trvtool: the demo map rendered, exported to Tiled and checked.
for sys in linux windows; do
    mkdir -p "$work/tool-$sys"
    cp -r "$LINUX_BUILD/demo/kado16/." "$work/tool-$sys/"
done
tool() {  # tool SYSTEM ARGS...
    local sys=$1 bin
    shift
    [ "$sys" = linux ] && bin="$LINUX_BUILD/trvtool" || bin=$TRVTOOL
    (cd "$work/tool-$sys" && "$bin" "$@" >> out.txt 2>> err.txt; echo "exit $?" >> out.txt)
}
for sys in linux windows; do
    tool $sys map render GAME.map game.png
    tool $sys map render GAME.map "Straße-ä€.png"  # a name outside ASCII (UTF-8 here, wide there)
    tool $sys map export GAME.map tiled/game.tmx
    tool $sys map import tiled/game.tmx AGAIN.MAP
    tool $sys map info GAME.map
    tool $sys check .
done
check "trvtool: the same files with the same bytes" diff -r "$work/tool-linux" "$work/tool-windows"
exit $fail

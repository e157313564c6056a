# Sourced by the window tests: a scratch project with the editor's library, tile set and
# palette, kado16 started in it in a real window (twice the picture's size, square
# pixels), and xdotool helpers in pixels of the 320x200 picture. Sets work, pid and wid.
: "${KADO16:?}" "${BUILD_DIR:?}"

work=$(mktemp -d /tmp/kado-window-XXXXXX)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
cp "$BUILD_DIR"/assets/kado16/KADO.DFP "$BUILD_DIR"/assets/kado16/TILES.XAS "$BUILD_DIR"/assets/kado16/PALETTE.COL "$work"/

# Starts kado16 in $work (after the caller has put its files there) and waits for its
# window and its start picture, logo and fades (about four seconds).
start_kado16() {
    cd "$work"
    unset SDL_VIDEODRIVER  # a real X11 window, not the dummy driver
    "$KADO16" --scale 2 --no-aspect > out.txt 2> err.txt &
    pid=$!
    wid=
    for _ in $(seq 100); do
        wid=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1) || true
        [ -n "$wid" ] && break
        sleep 0.1
    done
    [ -n "$wid" ] || { echo "no window"; cat err.txt; exit 1; }
    sleep 5
    xdotool windowfocus --sync "$wid" 2>/dev/null || true
}

# Screen pixel (x, y) of the 320x200 picture: the window shows it twice as large.
at() { xdotool mousemove --window "$wid" $(( $1 * 2 + 1 )) $(( $2 * 2 + 1 )); sleep 0.15; }
click() { at "$1" "$2"; xdotool mousedown 1; sleep 0.12; xdotool mouseup 1; sleep 0.3; }
rclick() { at "$1" "$2"; xdotool mousedown 3; sleep 0.12; xdotool mouseup 3; sleep 0.3; }
# Keys are held for a few frames: the editor reads the held state once a frame.
key() { for k in "$@"; do xdotool keydown "$k"; sleep 0.06; xdotool keyup "$k"; sleep 0.12; done; }

# Waits for the editor to end by itself; fails when it does not, or not with status 0.
wait_quit() {
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then echo "the editor did not quit"; exit 1; fi
    wait "$pid" || { echo "exit status $?"; cat err.txt; exit 1; }
    pid=
}
# Saves the map as JOB with the title WIN through the map file menu, closes "MAP SAVED...",
# and quits through the menu.
save_job_and_quit() {
    key F2; click 311 24
    key BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace j o b Return
    sleep 0.2
    key BackSpace w i n Return
    sleep 0.5
    click 10 10
    click 311 104; click 148 110
    wait_quit
}
byte() { od -An -tu1 -j "$2" -N1 "$1" | tr -d ' '; }
word() { od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '; }

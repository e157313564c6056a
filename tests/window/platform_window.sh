#!/usr/bin/env bash
# kado16 in a real X window (CTest runs this under xvfb-run): pointer moves and keys sent
# with xdotool reach the program as 320x200 positions and PC scan codes, the window's
# close request arrives, and --record writes all of it down as a script that plays back.
set -euo pipefail
: "${KADO16:?}" "${BUILD_DIR:?}"

work=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    echo "--- recording:" >&2; cat "$work/rec.txt" >&2 2>/dev/null || true
    echo "--- program output:" >&2; cat "$work/out.txt" >&2 2>/dev/null || true
    exit 1
}

# A project to start in: the demo when it was built, else just the editor's library.
if [ -d "$BUILD_DIR/demo/kado16" ]; then
    cp -r "$BUILD_DIR/demo/kado16/." "$work/"
else
    cp "$BUILD_DIR/assets/kado16/KADO.DFP" "$work/"
fi
cd "$work"

# The close button of a window manager: WM_DELETE_WINDOW, as a small X client.
cat > close.c <<'EOF'
#include <X11/Xlib.h>
#include <stdlib.h>
int main(int argc, char** argv) {
    Display* d = XOpenDisplay(NULL);
    if (!d || argc < 2) return 1;
    Window w = (Window)strtoul(argv[1], NULL, 0);
    XEvent e = {0};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = XInternAtom(d, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XCloseDisplay(d);
    return 0;
}
EOF
closer=
if cc close.c -o close -lX11 2>/dev/null; then closer=./close; fi

unset SDL_VIDEODRIVER  # a real X11 window, not the dummy driver
"$KADO16" --record rec.txt --scale 2 > out.txt 2>&1 &
pid=$!

win=$(timeout 30 xdotool search --sync --name '^kado16$' | head -n 1) || fail "no kado16 window appeared"
[ -n "$win" ] || fail "no kado16 window appeared"
sleep 1
kill -0 "$pid" 2>/dev/null || fail "kado16 ended before it could be driven"
xdotool windowfocus --sync "$win" 2>/dev/null || true

# The window is 640x480 (scale 2, 4:3): window (x, y) is screen pixel (x/2, y*200/480).
xdotool mousemove --sync --window "$win" 100 48
sleep 0.3
xdotool mousemove --sync --window "$win" 639 479
sleep 0.3
xdotool keydown Right; sleep 0.2; xdotool keyup Right
sleep 0.2
xdotool keydown Shift_L; sleep 0.2; xdotool keyup Shift_L
sleep 0.2
xdotool mousemove --sync --window "$win" 320 240
sleep 0.3

# Ask the window to close. The editor may ask whether to quit; it is then ended here.
if [ -n "$closer" ]; then "$closer" "$win"; else kill -TERM "$pid"; fi
for _ in $(seq 1 30); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    kill -9 "$pid" 2>/dev/null || true
fi
wait "$pid" 2>/dev/null || true
pid=

[ -s rec.txt ] || fail "nothing was recorded"
expect() {
    grep -qzF -- "$1" rec.txt || fail "the recording lacks: $(printf '%s' "$1" | tr '\n' '|')"
}
expect $'mouse 50 20\n'
expect $'mouse 319 199\n'
expect $'byte E0\nkeydown Right\n'
expect $'byte E0\nkeyup Right\n'
expect $'keydown Left Shift\n'
expect $'keyup Left Shift\n'
expect $'mouse 160 100\n'
expect $'close\n'
grep -qE '^wait [0-9]+$' rec.txt || fail "the recording has no waits"

# The recording is a valid input script: played back headless it runs to its end.
timeout 60 "$KADO16" --headless --input rec.txt > replay.txt 2>&1 || {
    cat replay.txt >&2
    fail "the recording did not play back (exit $?)"
}
echo "window test passed"

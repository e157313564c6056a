#!/usr/bin/env bash
# The idle editor in a window: the processor time kado16 takes while it shows the demo map
# and nobody touches it, under wine (the Windows build) against the Linux build, in the
# same run on the same virtual display (Xvfb). Reported as the share of one core, that
# is, as a ratio to a core kept busy for the same wall time, and wine against Linux. Under
# wine the wine server's time counts too.
#
#   bench/idle_wine.sh [LINUX_BUILD [WINDOWS_BUILD]]   (default: build, build-win)
#   SECONDS_MEASURED=N: the measured span (default 10 s, after 8 s for the start-up)
set -euo pipefail
cd "$(dirname "$0")/.."
linux=$(realpath "${1:-build}")
windows=$(realpath "${2:-build-win}")
span=${SECONDS_MEASURED:-10}
[ -x "$linux/kado16" ] || { echo "no $linux/kado16: build first" >&2; exit 1; }
[ -f "$windows/kado16.exe" ] || { echo "no $windows/kado16.exe: make windows first" >&2; exit 1; }
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$linux" "$windows"
fi

work=$(mktemp -d /tmp/kado-idle-XXXXXX)
export WINEPREFIX=$work/wine
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
scripts/wine-run.sh cmd /c exit 0  # the prefix, made before anything is timed

# Processor ticks of a process (all its threads), and the wine server of this prefix (the
# cost of running under wine at all): it works in the directory wine names after the
# prefix's device and inode.
ticks_of() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
wine_server() {
  local dir p cwd
  dir=$(printf 'server-%x-%x' "$(stat -c %d "$WINEPREFIX")" "$(stat -c %i "$WINEPREFIX")")
  for p in $(pgrep -f '^/usr/lib/wine/wineserver' 2>/dev/null); do
    cwd=$(readlink "/proc/$p/cwd" 2>/dev/null) || continue
    [ "$(basename "$cwd")" = "$dir" ] && echo "$p"
  done
  return 0
}
sum_ticks() { local t=0; for p in "$@"; do t=$((t + $(ticks_of "$p"))); done; echo $t; }

measure() {  # measure NAME PROGRAM...: prints the share of a core in per cent
  local name=$1
  shift
  mkdir -p "$work/$name"
  cp -r "$linux/demo/kado16/." "$work/$name/"
  (cd "$work/$name" && exec "$@" --scale 3 > out.txt 2> err.txt) &
  local pid=$!
  pids+=("$pid")
  sleep 8  # the start picture, the logo, the fades
  kill -0 "$pid" 2>/dev/null || { echo "$name: the editor ended: $(cat "$work/$name/err.txt")" >&2; exit 1; }
  local set=("$pid")
  if [ "$name" = wine ]; then
    mapfile -t set < <(echo "$pid"; wine_server)
    [ "${#set[@]}" -ge 2 ] || { echo "the wine server of $WINEPREFIX was not found" >&2; exit 1; }
  fi
  local t0 s0 t1 s1 p0 p1
  t0=$(sum_ticks "${set[@]}"); p0=$(ticks_of "$pid"); s0=$(date +%s.%N)
  sleep "$span"
  t1=$(sum_ticks "${set[@]}"); p1=$(ticks_of "$pid"); s1=$(date +%s.%N)
  kill -9 "$pid" 2>/dev/null || true  # a plain kill is a close request: the editor would ask
  wait "$pid" 2>/dev/null || true
  # The whole cost, and the editor's process alone.
  awk -v t="$((t1 - t0))" -v p="$((p1 - p0))" -v hz="$(getconf CLK_TCK)" -v a="$s0" -v b="$s1" \
      'BEGIN { printf "%.2f %.2f\n", 100 * t / hz / (b - a), 100 * p / hz / (b - a) }'
}

read -r lin _ < <(measure linux "$linux/kado16")
read -r win winalone < <(measure wine "$PWD/scripts/wine-run.sh" "$windows/kado16.exe")
printf 'idle kado16 window, share of one core over %s s:\n' "$span"
printf '  Linux build                         %6s %%\n' "$lin"
printf '  Windows build under wine            %6s %%   (the editor alone %s %%, the rest is the wine server)\n' "$win" "$winalone"
awk -v l="$lin" -v w="$win" 'BEGIN { if (l > 0) printf "  wine / Linux                        %6.1f x\n", w / l }'

#!/bin/bash
# kado16 idle in a window under Xvfb on the demo map: the process's CPU (the run time of
# all its threads, user and system, from /proc/PID/task/*/schedstat) and its wake-ups
# (context switches of all its threads) over N seconds, at each scale; beside them the X
# server's CPU over the same time, for what the pictures cost it. Usage: bench/idle_window.sh BUILD_DIR [SECONDS] [SCALES...]
# Pin it with taskset for steadier figures (taskset -c 10 bench/idle_window.sh build). The
# X server runs on the other cores (XSERVER_CPUS=LIST to choose them): on the editor's
# core, it would take that core from the editor at every picture it is sent, and count as
# wake-ups of the editor that a desktop would not have.
set -u
build=$(cd "${1:-build}" && pwd)
secs=${2:-10}
shift 2 2>/dev/null || shift $#
scales=${*:-1 2 3 4 5 6}
work=$(mktemp -d /tmp/kado_idle_XXXXXX)
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
cp -r "$build/demo/kado16/." "$work/"
disp=:$((200 + RANDOM % 500))
others=${XSERVER_CPUS:-$(python3 -c 'import os
mine = os.sched_getaffinity(0)
rest = sorted(set(range(os.cpu_count())) - mine) or sorted(mine)
print(",".join(map(str, rest)))')}
taskset -c "$others" Xvfb "$disp" -screen 0 2048x1536x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
switches() {  # voluntary + involuntary context switches of every thread of $1
    cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches/ {n += $2} END {print n + 0}'
}
cpu() {  # nanoseconds on a core, all threads
    cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{n += $1} END {printf "%.0f\n", n}'
}
printf '%-6s %-10s %-12s %-10s\n' scale "cpu_%" "wakeups/s" "xserver_%"
for s in $scales; do
    (cd "$work" && DISPLAY=$disp SDL_AUDIODRIVER=dummy exec "$build/kado16" --scale "$s") >/dev/null 2>&1 &
    pid=$!
    sleep 3  # start-up and the first frames are not idle
    c0=$(cpu $pid) w0=$(switches $pid) x0=$(cpu $xvfb) t0=$(date +%s.%N)
    sleep "$secs"
    c1=$(cpu $pid) w1=$(switches $pid) x1=$(cpu $xvfb) t1=$(date +%s.%N)
    kill -KILL $pid 2>/dev/null  # a polite TERM only asks the editor to quit
    wait $pid 2>/dev/null
    awk -v s="$s" -v c=$((c1 - c0)) -v w=$((w1 - w0)) -v x=$((x1 - x0)) -v t0="$t0" -v t1="$t1" \
        'BEGIN { t = t1 - t0; printf "%-6s %-10.2f %-12.0f %-10.2f\n", s, 1e-7 * c / t, w / t, 1e-7 * x / t }'
done

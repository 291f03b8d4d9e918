#!/usr/bin/env bash
# Runs every benchmark against the built program and prints one JSON line per figure.
# BENCH_SECONDS shortens the 60-second idle measurements (and the 10-minute clock run).
# Each idle and start-up figure is measured beside the anchor (bench/anchor.cpp), a minimal
# Qt tray program run in the same X server and window manager at the same time.
set -uo pipefail
build=${1:-build}
b=$build/bench
# A desktop session's runtime folder, private and in memory as the session manager makes
# it: the instance lock and the call-history socket live there, not beside the hive.
runtime=$(mktemp -d /dev/shm/linetick-bench.XXXXXX 2>/dev/null || mktemp -d)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime
trap 'rm -rf "$runtime"' EXIT
# A real X server with a window manager and a system tray (trayer), so that a minimised
# window is off the screen and the program hides its window offline, as on a desktop.
inx() {
  xvfb-run -a -n $((100 + RANDOM % 900)) -s "-screen 0 1024x768x24" sh -c '
    openbox >/dev/null 2>&1 & wm=$!
    sleep 0.5
    trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 & tray=$!
    for i in $(seq 50); do xwininfo -name panel >/dev/null 2>&1 && break; sleep 0.1; done
    "$@"; rc=$?
    kill $tray $wm
    exit $rc' sh "$@"
}
echo "{\"machine\":\"$(nproc) cores\",\"when\":\"$(date -u +%FT%TZ)\"}"
# make bench-long: counted against wall-clock seconds over 10 minutes, every core busy.
if [[ ${2:-} == clock ]]; then
  inx "$b/bench_program" "$build" clock
  exit
fi
"$b/bench_store"
"$b/bench_reg_tool" "$build"
inx "$b/bench_program" "$build" startup
inx "$b/bench_program" "$build" normal-startup
inx "$b/bench_program" "$build" idle
inx "$b/bench_program" "$build" latency
inx "$b/bench_history"
for args in "offline dialogs" "offline shown" "online dialogs" "online shown dialogs"; do
  # shellcheck disable=SC2086
  inx "$b/bench_inproc" $args
done

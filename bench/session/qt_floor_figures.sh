#!/usr/bin/env bash
# The floor under the client's start-up figures: a bare Qt widget program
# (bench_qt_floor) timed as login_figures.sh times the login window, on the
# same Xvfb, session bus and clock: process start to its window mapped, its
# CPU time until then, its resident memory half a second later.
#   bash bench/session/qt_floor_figures.sh <bench_qt_floor> [rounds] [cjk]
# "cjk" shows Chinese text, so the program pays for the CJK font as the login
# window does.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/figures_lib.sh"
yf_in_session "$0" "$@"
PROGRAM=$(realpath "${1:?usage: qt_floor_figures.sh <bench_qt_floor> [rounds] [cjk]}")
ROUNDS=${2:-7}
TEXT=${3:-}
yf_start_desktop || exit 1

starts=() cpus=() rss=()
# Round 0 warms the page cache and is not counted, as in login_figures.sh.
for round in $(seq 0 "$ROUNDS"); do
  t0=$(now_ms)
  "$PROGRAM" $TEXT >/dev/null 2>&1 &
  CLIENT_PID=$!
  t1=$(clock_wait '^bench_qt_floor$' 60) || { echo "no window" >&2; exit 1; }
  cpu=$(client_cpu_ms)
  sleep 0.5
  mb=$(client_rss_mb)
  kill "$CLIENT_PID"
  wait "$CLIENT_PID" 2>/dev/null || true
  [ "$round" -eq 0 ] && continue
  echo "round $round: start to window $((t1 - t0)) ms (CPU $cpu ms), RSS $mb MB"
  starts+=($((t1 - t0))) cpus+=("$cpu") rss+=("$mb")
done

echo "over $ROUNDS rounds (load: $(cut -d' ' -f1-3 /proc/loadavg)):"
report "  process start to window shown" ms "${starts[@]}"
report "    CPU until then" ms "${cpus[@]}"
report "  resident memory with the window up" MB "${rss[@]}"

#!/usr/bin/env bash
# Start-up figures of the built client on Xvfb against a private simulator:
#   - process start to the login window shown,
#   - resident memory with the login window up,
#   - the sign-in, from Return in the password field to the main window shown,
#     with every static table already cached (the first round fills the cache and
#     is not counted).
# Not a pass/fail test: it prints the figures of every round, their median and
# best. Windows are timed by window_clock.py the instant the X server maps them;
# the client's CPU time is printed too, since wall time on a shared machine
# mostly measures the other programs.
#   bash bench/session/login_figures.sh <deploy folder> [rounds]
# YANTO_FIGURES_NO_BUS=1 leaves out the private session bus (see figures_lib.sh).
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/figures_lib.sh"
yf_in_session "$0" "$@"
DEPLOY=$(cd "${1:?usage: login_figures.sh <deploy folder> [rounds]}" && pwd)
ROUNDS=${2:-5}
yf_start_desktop || exit 1

yd_start_sim
yd_prepare_client

starts=() rss=() signins=() start_cpu=() signin_cpu=()
for round in $(seq 0 "$ROUNDS"); do
  t0=$(now_ms)
  yd_start_client
  t1=$(clock_wait '^Form$' 60) || { echo "no login window" >&2; exit 1; }
  cpu1=$(client_cpu_ms)
  sleep 0.5
  mb=$(client_rss_mb)

  login=$(xdotool search --onlyvisible --name '^Form$' | head -n1)
  xdotool windowfocus --sync "$login"
  # The account box has the focus and may show a remembered account.
  clock_do key ctrl+a >/dev/null
  clock_do key BackSpace >/dev/null
  clock_do type anchor01 >/dev/null
  clock_do key Tab >/dev/null
  clock_do type anchor123 >/dev/null
  sleep 0.2
  cpu2=$(client_cpu_ms)
  t2=$(clock_do key Return)
  t3=$(clock_wait '^Yanto直播$' 60) || { echo "no main window; the client's log ends:" >&2; tail -n 20 "$WORK"/log/log_*.txt >&2; exit 1; }
  cpu3=$(client_cpu_ms)

  kill "$CLIENT_PID"
  wait "$CLIENT_PID" 2>/dev/null || true
  if [ "$round" -eq 0 ]; then
    echo "warm-up round (fills the table cache): start $((t1 - t0)) ms, sign-in $((t3 - t2)) ms"
    continue
  fi
  echo "round $round: start to login window $((t1 - t0)) ms (client CPU $cpu1 ms)," \
       "RSS $mb MB, sign-in to main window $((t3 - t2)) ms (client CPU $((cpu3 - cpu2)) ms)"
  starts+=($((t1 - t0))) rss+=("$mb") signins+=($((t3 - t2)))
  start_cpu+=("$cpu1") signin_cpu+=($((cpu3 - cpu2)))
done

echo "over $ROUNDS rounds (load: $(cut -d' ' -f1-3 /proc/loadavg)):"
report "  process start to login window shown" ms "${starts[@]}"
report "    client CPU until then" ms "${start_cpu[@]}"
report "  resident memory at the login window" MB "${rss[@]}"
report "  sign-in to main window (tables cached)" ms "${signins[@]}"
report "    client CPU during the sign-in" ms "${signin_cpu[@]}"

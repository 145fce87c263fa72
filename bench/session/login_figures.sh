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
# YANTO_FIGURES_NO_BUS=1 leaves out the private session bus (see below).
set -euo pipefail

if [ -z "${YANTO_FIGURES_IN_SESSION:-}" ]; then
  # A desktop session has a session bus; without one, Qt's accessibility
  # bridge makes libdbus try to autolaunch a bus with a fork and exec at the
  # first window, which no user's start-up pays for.
  launcher=()
  if [ -z "${YANTO_FIGURES_NO_BUS:-}" ] && command -v dbus-run-session >/dev/null; then
    launcher=(dbus-run-session --)
  fi
  exec env YANTO_FIGURES_IN_SESSION=1 "${launcher[@]}" bash "$0" "$@"
fi

HERE=$(cd "$(dirname "$0")" && pwd)
DEPLOY=$(cd "${1:?usage: login_figures.sh <deploy folder> [rounds]}" && pwd)
ROUNDS=${2:-5}
WORK=$(mktemp -d)
unset QT_QPA_PLATFORM
. "$HERE/../../scripts/lib/yanto-desktop.sh"
trap 'yd_stop; rm -rf "$WORK"' EXIT
yd_start_xvfb || { echo "Xvfb did not start" >&2; exit 1; }

coproc CLOCK { exec python3 "$HERE/window_clock.py"; }
# bash unsets CLOCK_PID when the coprocess ends; keep our own copy.
WINDOW_CLOCK_PID=$CLOCK_PID
stop_all() {
  kill "$WINDOW_CLOCK_PID" 2>/dev/null || true
  yd_stop
  rm -rf "$WORK"
}
trap stop_all EXIT
read -r line <&"${CLOCK[0]}"
[ "$line" = ready ] || { echo "window clock: $line" >&2; exit 1; }

now_ms() { echo $(($(date +%s%N) / 1000000)); }
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
best() { sort -n | head -n1; }

# Prints the wall-clock ms at which a window whose title matches $1 was mapped,
# waiting up to $2 seconds.
clock_wait() {
  local stamp id
  echo "wait $1 $2" >&"${CLOCK[1]}"
  read -r stamp id <&"${CLOCK[0]}"
  [ "$stamp" != timeout ] || return 1
  echo "$stamp"
}

# Sends one key or text command to the clock; prints its time stamp.
clock_do() {
  local stamp
  echo "$*" >&"${CLOCK[1]}"
  read -r stamp <&"${CLOCK[0]}"
  echo "$stamp"
}

# CPU time used so far by the client's threads, in ms.
client_cpu_ms() {
  cat /proc/"$CLIENT_PID"/task/*/schedstat 2>/dev/null | awk '{ns += $1} END {printf "%d\n", ns / 1000000}'
}

yd_start_sim
yd_prepare_client

starts=() rss=() signins=() start_cpu=() signin_cpu=()
for round in $(seq 0 "$ROUNDS"); do
  t0=$(now_ms)
  yd_start_client
  t1=$(clock_wait '^Form$' 60) || { echo "no login window" >&2; exit 1; }
  cpu1=$(client_cpu_ms)
  sleep 0.5
  kb=$(awk '/^VmRSS:/ {print $2}' "/proc/$CLIENT_PID/status")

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
       "RSS $((kb / 1024)) MB, sign-in to main window $((t3 - t2)) ms (client CPU $((cpu3 - cpu2)) ms)"
  starts+=($((t1 - t0))) rss+=($((kb / 1024))) signins+=($((t3 - t2)))
  start_cpu+=("$cpu1") signin_cpu+=($((cpu3 - cpu2)))
done

report() { printf '%s: median %s, best %s %s\n' "$1" "$(printf '%s\n' "${@:3}" | median)" "$(printf '%s\n' "${@:3}" | best)" "$2"; }
echo "over $ROUNDS rounds (load: $(cut -d' ' -f1-3 /proc/loadavg)):"
report "  process start to login window shown" ms "${starts[@]}"
report "    client CPU until then" ms "${start_cpu[@]}"
report "  resident memory at the login window" MB "${rss[@]}"
report "  sign-in to main window (tables cached)" ms "${signins[@]}"
report "    client CPU during the sign-in" ms "${signin_cpu[@]}"

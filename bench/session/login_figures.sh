#!/usr/bin/env bash
# Start-up figures of the built client on Xvfb against a private simulator:
#   - process start to the login window shown,
#   - resident memory with the login window up,
#   - the sign-in, from Return in the password field to the main window shown,
#     with every static table already cached (the first round fills the cache and
#     is not counted).
# Not a pass/fail test: it prints the figures of every round and their median.
#   bash bench/session/login_figures.sh <deploy folder> [rounds]
set -euo pipefail

if [ -z "${YANTO_E2E_ON_XVFB:-}" ]; then
  exec env YANTO_E2E_ON_XVFB=1 xvfb-run -a -s "-screen 0 1600x1000x24" bash "$0" "$@"
fi

DEPLOY=$(cd "${1:?usage: login_figures.sh <deploy folder> [rounds]}" && pwd)
ROUNDS=${2:-5}
WORK=$(mktemp -d)
unset QT_QPA_PLATFORM
. "$(dirname "$0")/../../scripts/lib/yanto-desktop.sh"
trap 'yd_stop; rm -rf "$WORK"' EXIT

now_ms() { echo $(($(date +%s%N) / 1000000)); }
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

yd_start_sim
yd_prepare_client

starts=() rss=() signins=()
for round in $(seq 0 "$ROUNDS"); do
  t0=$(now_ms)
  yd_start_client
  login=$(yd_wait_window '^Form$' 60) || { echo "no login window" >&2; exit 1; }
  t1=$(now_ms)
  sleep 0.5
  kb=$(awk '/^VmRSS:/ {print $2}' "/proc/$CLIENT_PID/status")

  yd_type_sign_in "$login" anchor01 anchor123
  t2=$(now_ms)
  xdotool key Return
  yd_wait_window '^Yanto直播$' 60 >/dev/null || { echo "no main window" >&2; exit 1; }
  t3=$(now_ms)

  kill "$CLIENT_PID"
  wait "$CLIENT_PID" 2>/dev/null || true
  if [ "$round" -eq 0 ]; then
    echo "warm-up round (fills the table cache): start $((t1 - t0)) ms, sign-in $((t3 - t2)) ms"
    continue
  fi
  echo "round $round: start to login window $((t1 - t0)) ms, RSS $((kb / 1024)) MB, sign-in to main window $((t3 - t2)) ms"
  starts+=($((t1 - t0))) rss+=($((kb / 1024))) signins+=($((t3 - t2)))
done

echo "median over $ROUNDS rounds:"
echo "  process start to login window shown: $(printf '%s\n' "${starts[@]}" | median) ms"
echo "  resident memory at the login window: $(printf '%s\n' "${rss[@]}" | median) MB"
echo "  sign-in to main window (tables cached): $(printf '%s\n' "${signins[@]}" | median) ms"

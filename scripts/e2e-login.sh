#!/usr/bin/env bash
# End to end, as a person would: starts a private yanto-sim and the built YantoLive
# on an X display (Xvfb), types a demo account into the login window, signs in,
# waits for the main window "Yanto直播", closes it with its close button and checks
# that the sign-out reached the simulator and the program ended.
#   bash scripts/e2e-login.sh <deploy folder> [screenshot folder]
set -euo pipefail

DEPLOY=$(cd "${1:?usage: e2e-login.sh <deploy folder> [screenshot folder]}" && pwd)
SHOTS=${2:-}
WORK=$(mktemp -d)
unset QT_QPA_PLATFORM
. "$(dirname "$0")/lib/yanto-desktop.sh"

fail() {
  echo "e2e-login: $*" >&2
  echo "--- client output" >&2; cat "$WORK/client.out" >&2 2>/dev/null || true
  echo "--- client log" >&2; cat "$WORK"/log/log_*.txt >&2 2>/dev/null || true
  echo "--- simulator" >&2; tail -n 40 "$SIM_LOG" >&2 2>/dev/null || true
  exit 1
}
cleanup() {
  yd_stop
  rm -rf "$WORK"
}
trap cleanup EXIT

yd_start_xvfb || fail "Xvfb did not start"
yd_start_sim || fail "the simulator did not start"
yd_prepare_client
yd_start_client

login=$(yd_wait_window '^Form$' 60) || fail "no login window"
echo "login window up"
[ -n "$SHOTS" ] && import -window "$login" "$SHOTS/e2e_login.png"

yd_type_sign_in "$login" anchor01 anchor123
xdotool key Return

main=$(yd_wait_window '^Yanto直播$' 60) || fail "no main window after the sign-in"
echo "main window up"
sleep 1
[ -n "$SHOTS" ] && import -window "$main" "$SHOTS/e2e_main.png"
# The login window closes right after the main window shows (slowly under the sanitizers).
for _ in $(seq 1 150); do
  xdotool search --name '^Form$' >/dev/null 2>&1 || break
  sleep 0.1
done
xdotool search --name '^Form$' >/dev/null 2>&1 && fail "the login window is still there"

# The close button sits at the right end of the main window's title bar.
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove --sync $((X + WIDTH - ${YANTO_E2E_CLOSE_FROM_RIGHT:-24})) $((Y + ${YANTO_E2E_CLOSE_FROM_TOP:-22})) click 1

yd_wait_client_end || fail "$YD_FAILURE"
grep -q 'UserCmd.offline' "$SIM_LOG" || fail "the sign-out never reached the simulator"
echo "signed out and ended: ok"

#!/usr/bin/env bash
# The Debian packages as a user gets them: builds both with CPack, runs lintian
# on them, unpacks the client into a read-only root and the simulator beside it,
# and, as an ordinary (non-root) user on an X display (Xvfb), signs in as the
# demo anchor, opens the anchor's own room, leaves it and closes the program.
# Then every file the program wrote must lie in that user's XDG folders, and
# the unpacked tree must be as it was.
#   bash scripts/package-check.sh <build folder> [screenshot folder] [scale]
# The build folder is a configured and built Release tree without the test
# driver; scale (default 1) is Qt's scale factor for the run.
set -euo pipefail

BUILD=$(cd "${1:?usage: package-check.sh <build folder> [screenshot folder] [scale]}" && pwd)
SHOTS=${2:-}
SCALE=${3:-1}
[ -n "$SHOTS" ] && SHOTS=$(mkdir -p "$SHOTS" && cd "$SHOTS" && pwd)
WORK=$(mktemp -d)
# The ordinary user has to reach the unpacked tree and its home inside.
chmod 755 "$WORK"
unset QT_QPA_PLATFORM
. "$(dirname "$0")/lib/yanto-desktop.sh"

ROOT=$WORK/root
HOME_DIR=$WORK/home
RUN_DIR=$WORK/run
fail() {
  echo "package-check: $*" >&2
  echo "--- client output" >&2; cat "$WORK/client.out" >&2 2>/dev/null || true
  echo "--- client log" >&2; cat "$HOME_DIR"/.local/share/yantolive/log/log_*.txt >&2 2>/dev/null || true
  echo "--- simulator" >&2; tail -n 40 "$SIM_LOG" >&2 2>/dev/null || true
  exit 1
}
cleanup() {
  yd_stop
  chmod -R u+w "$WORK" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# --- build and lint
rm -rf "$BUILD/packages"
(cd "$BUILD" && cpack -G DEB -B "$BUILD/packages" >"$WORK/cpack.log" 2>&1) || { cat "$WORK/cpack.log" >&2; fail "cpack failed"; }
CLIENT_DEB=$(ls "$BUILD"/packages/yantolive_*.deb)
SIM_DEB=$(ls "$BUILD"/packages/yanto-sim_*.deb)
echo "built $(basename "$CLIENT_DEB") $(basename "$SIM_DEB")"
for deb in "$CLIENT_DEB" "$SIM_DEB"; do
  dpkg-deb -f "$deb" Package Version Depends
  # Errors and warnings fail; informational notes are shown.
  lintian --fail-on error,warning --info --tag-display-limit 0 "$deb" || fail "lintian: $(basename "$deb")"
done
dpkg-deb -f "$CLIENT_DEB" Depends | grep -q 'libqt5widgets5' || fail "no dependency on Qt found by shlibdeps"

# --- unpack read-only
mkdir -p "$ROOT" "$WORK/simroot"
dpkg-deb -x "$CLIENT_DEB" "$ROOT"
dpkg-deb -x "$SIM_DEB" "$WORK/simroot"
chmod -R a-w "$ROOT"
snapshot() { (cd "$ROOT" && find . -printf '%p %y %m %s %T@ %l\n' | LC_ALL=C sort); }
snapshot >"$WORK/before.txt"

# --- as an ordinary user
if [ "$(id -u)" -eq 0 ]; then
  RUN_AS=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  OWNER=65534
else
  RUN_AS=()
  OWNER=$(id -u)
fi
mkdir -p "$HOME_DIR/.config/yantolive" "$RUN_DIR"
chmod 700 "$RUN_DIR"

export YD_SCREEN=${YD_SCREEN:-$((1600 * SCALE))x$((1000 * SCALE))x24}
yd_start_xvfb || fail "Xvfb did not start"
DEPLOY=$WORK/simroot/usr/lib/yanto-sim
yd_start_sim || fail "the simulator did not start"
# What the README tells a user: the platform's addresses in their own settings.
yd_write_client_settings "$HOME_DIR/.config/yantolive/GlobalConfig.json" "$HOME_DIR/.config/yantolive/LiveSdk.json"
chown -R "$OWNER" "$HOME_DIR" "$RUN_DIR"
touch "$WORK/started"
sleep 1

"${RUN_AS[@]}" env -i HOME="$HOME_DIR" XDG_RUNTIME_DIR="$RUN_DIR" DISPLAY="$DISPLAY" PATH=/usr/bin:/bin \
  LANG=C.UTF-8 QT_SCALE_FACTOR="$SCALE" "$ROOT/usr/bin/yantolive" >"$WORK/client.out" 2>&1 &
CLIENT_PID=$!

login=$(yd_wait_window '^Form$' 60) || fail "no login window"
yd_type_sign_in "$login" anchor01 anchor123
xdotool key Return
main=$(yd_wait_window '^Yanto直播$' 60) || fail "no main window after the sign-in"
echo "signed in"
sleep 2

# Clicks at a point of the main window given at scale 1.
click() {
  eval "$(xdotool getwindowgeometry --shell "$main")"
  xdotool mousemove --sync $((X + $1 * SCALE)) $((Y + $2 * SCALE)) click 1
}
sim_saw() {
  for _ in $(seq 1 ${2:-150}); do
    grep -q "$1" "$SIM_LOG" && return 0
    sleep 0.1
  done
  return 1
}
shot() { [ -n "$SHOTS" ] && import -window "$main" "$SHOTS/$1" || true; }

click 570 408   # "开始直播" over the preview
sleep 2
click 622 576   # the camera list: its first entry asks to choose, the test camera follows
sleep 1
xdotool key Down Return
sleep 3
shot "package_scale${SCALE}_options.png"
click 600 758   # "开始直播" of the open-live options
sim_saw 'LiveRoomCmd.openLiveRoom' 300 || fail "the own room was never opened"
echo "own room open"
sleep 3
shot "package_scale${SCALE}_own_room.png"
click 869 88    # "退出房间"
sim_saw 'RoomCmd.leave' 300 || fail "the room was never left"
sleep 2
click 1176 22   # the window's close button
yd_wait_client_end || fail "$YD_FAILURE"
sim_saw 'UserCmd.offline' || fail "the sign-out never reached the simulator"
echo "closed"

# --- where it wrote
snapshot >"$WORK/after.txt"
diff -u "$WORK/before.txt" "$WORK/after.txt" || fail "the installed tree changed"
stray=$(cd "$HOME_DIR" && find . -mindepth 1 \( -type f -o -type l \) \
          ! -path './.config/*' ! -path './.local/share/*' ! -path './.cache/*' | LC_ALL=C sort)
[ -z "$stray" ] || fail "written outside the XDG folders: $stray"
# Nothing of that user anywhere else on the machine (its home and runtime folder
# aside); only a user of its own tells, not the one running the tests.
if [ ${#RUN_AS[@]} -gt 0 ]; then
  elsewhere=$(find / /tmp /dev/shm -xdev -user "$OWNER" -newer "$WORK/started" \
                ! -path "$HOME_DIR*" ! -path "$RUN_DIR*" 2>/dev/null | LC_ALL=C sort -u || true)
  [ -z "$elsewhere" ] || fail "written elsewhere: $elsewhere"
fi
for expected in .config/yantolive/login.ini .local/share/yantolive/log .cache/yantolive/data/tables; do
  [ -e "$HOME_DIR/$expected" ] || fail "missing $expected"
done
grep -q anchor01 "$HOME_DIR/.config/yantolive/login.ini" || fail "the account was not remembered"
echo "files written:"
(cd "$HOME_DIR" && find . -type f | LC_ALL=C sort | sed -E 's/[0-9]{4}-[0-9]{2}-[0-9]{2}/<date>/; s/[0-9A-F]{32}/<md5>/' | uniq -c)
echo "package check: ok"

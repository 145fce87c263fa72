# Helpers for driving the built client on an X display (Xvfb) against a private
# simulator on free ports. Sourced by the end-to-end test and the start-up figures.
# Needs: DEPLOY (the built deploy folder), WORK (an empty folder of our own).

# Starts yanto-sim in memory on free ports; sets SIM_PID, SIM_LOG and the *_PORT
# variables from its ready line.
yd_start_sim() {
  SIM_LOG="$WORK/sim.log"
  "$DEPLOY/yanto-sim" --memory --no-control --proto-key "$DEPLOY/Config/Protokey.json" \
    --business-port 0 --resource-port 0 --broadcast-port 0 --live-port 0 >"$SIM_LOG" 2>&1 &
  SIM_PID=$!
  local ready=""
  for _ in $(seq 1 300); do
    ready=$(grep -m1 'yanto-sim ready' "$SIM_LOG" || true)
    [ -n "$ready" ] && break
    kill -0 "$SIM_PID" 2>/dev/null || { cat "$SIM_LOG" >&2; return 1; }
    sleep 0.1
  done
  [ -n "$ready" ] || { echo "yanto-sim did not come up" >&2; return 1; }
  BUSINESS_PORT=$(sed -E 's/.*business http:\/\/[^:]+:([0-9]+).*/\1/' <<<"$ready")
  RESOURCE_PORT=$(sed -E 's/.*resources http:\/\/[^:]+:([0-9]+).*/\1/' <<<"$ready")
  LIVE_PORT=$(sed -E 's/.*live ws:\/\/[^:]+:([0-9]+).*/\1/' <<<"$ready")
}

# The client's settings pointed at the private simulator: $1 the GlobalConfig.json
# to write, $2 the LiveSdk.json to write, $3 (optional) the defaults to copy the
# other settings from; without it only the simulator's settings are written, as
# a user's overrides of an installed program's defaults.
yd_write_client_settings() {
  python3 - "$1" "$BUSINESS_PORT" "$RESOURCE_PORT" "${3:-}" <<'PY'
import json, sys
dst, business, resource, src = sys.argv[1:5]
config = json.load(open(src, encoding="utf-8")) if src else {}
res = "http://127.0.0.1:%s" % resource
config.update({"serverRoot": "http://127.0.0.1:%s/yanto" % business, "yantoRes": res,
               "cloudRes": res, "appCast": res + "/app/appcast.xml", "autoUpdate": "false"})
json.dump(config, open(dst, "w", encoding="utf-8"), ensure_ascii=False, indent=4)
PY
  printf '{"relay": "ws://127.0.0.1:%s", "systemDevices": false}\n' "$LIVE_PORT" >"$2"
}

# A working folder for the client: its read-only files linked from the deploy
# folder, its settings pointed at the private simulator.
yd_prepare_client() {
  local item
  for item in protoFiles skin Translation repairer; do
    [ -e "$DEPLOY/$item" ] && ln -s "$DEPLOY/$item" "$WORK/$item"
  done
  mkdir -p "$WORK/Config"
  cp "$DEPLOY/Config/ResultStatus.json" "$DEPLOY/Config/Protokey.json" "$WORK/Config/"
  yd_write_client_settings "$WORK/Config/GlobalConfig.json" "$WORK/Config/LiveSdk.json" \
    "$DEPLOY/Config/GlobalConfig.json"
  export YANTO_LIVESDK_SETTINGS="$WORK/Config/LiveSdk.json"
}

# Starts the client in the working folder; sets CLIENT_PID.
yd_start_client() {
  (cd "$WORK" && exec "$DEPLOY/YantoLive") >"$WORK/client.out" 2>&1 &
  CLIENT_PID=$!
}

# Prints the id of the first visible window whose title matches $1 (a regular
# expression), waiting up to $2 seconds; fails when none appears.
yd_wait_window() {
  local pattern=$1 seconds=${2:-30} id=""
  local deadline=$((SECONDS + seconds))
  while [ "$SECONDS" -le "$deadline" ]; do
    id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n1 || true)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    kill -0 "$CLIENT_PID" 2>/dev/null || return 1
    sleep 0.005
  done
  return 1
}

# Types the account and password into the login window and presses Return.
yd_type_sign_in() {
  local window=$1 account=$2 password=$3
  xdotool windowfocus --sync "$window"
  # The account box has the focus first and may show a remembered account;
  # Tab moves to the password.
  xdotool key ctrl+a BackSpace
  xdotool type --delay 5 "$account"
  xdotool key Tab
  xdotool type --delay 5 "$password"
}

# Starts a private Xvfb on a display it picks itself (no race with other X
# servers starting at the same moment), or on YD_DISPLAY when set; sets
# XVFB_PID and DISPLAY. YD_SCREEN sets its screen (default 1600x1000x24).
yd_start_xvfb() {
  local screen=${YD_SCREEN:-1600x1000x24}
  if [ -n "${YD_DISPLAY:-}" ]; then
    Xvfb "$YD_DISPLAY" -screen 0 "$screen" -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    export DISPLAY=$YD_DISPLAY
    for _ in $(seq 1 300); do
      kill -0 "$XVFB_PID" 2>/dev/null || { cat "$WORK/xvfb.log" >&2; return 1; }
      # Answered by ours, not by one still going away on that display.
      xdpyinfo >/dev/null 2>&1 && sleep 0.5 && kill -0 "$XVFB_PID" 2>/dev/null && return 0
      sleep 0.1
    done
    return 1
  fi
  : >"$WORK/xdisplay"
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$WORK/xdisplay" >"$WORK/xvfb.log" 2>&1 &
  XVFB_PID=$!
  local display=""
  for _ in $(seq 1 300); do
    display=$(tr -dc '0-9' <"$WORK/xdisplay")
    [ -n "$display" ] && break
    kill -0 "$XVFB_PID" 2>/dev/null || return 1
    sleep 0.1
  done
  [ -n "$display" ] || return 1
  export DISPLAY=":$display"
}

# Waits up to 30 s for the client to end after its window closed; fails with
# the reason in YD_FAILURE when it is still running or ended with a code other
# than 0. Runs in the calling shell, whose child the client is.
yd_wait_client_end() {
  for _ in $(seq 1 300); do
    kill -0 "$CLIENT_PID" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$CLIENT_PID" 2>/dev/null; then
    YD_FAILURE="the program did not end after its window closed"
    return 1
  fi
  local rc=0
  wait "$CLIENT_PID" || rc=$?
  CLIENT_PID=
  YD_FAILURE="the program ended with code $rc"
  [ "$rc" -eq 0 ]
}

yd_stop() {
  [ -n "${CLIENT_PID:-}" ] && kill "$CLIENT_PID" 2>/dev/null || true
  [ -n "${SIM_PID:-}" ] && kill "$SIM_PID" 2>/dev/null || true
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
  wait 2>/dev/null || true
}

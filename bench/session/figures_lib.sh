# Shared by the start-up figure scripts: a private Xvfb, the window clock,
# medians. Sourced after HERE is set.

# A desktop session has a session bus; without one, Qt's accessibility bridge
# makes libdbus try to autolaunch a bus with a fork and exec at the first
# window, which no user's start-up pays for. Call as: yf_in_session "$0" "$@"
# YANTO_FIGURES_NO_BUS=1 leaves the private bus out.
yf_in_session() {
  [ -z "${YANTO_FIGURES_IN_SESSION:-}" ] || return 0
  local launcher=()
  if [ -z "${YANTO_FIGURES_NO_BUS:-}" ] && command -v dbus-run-session >/dev/null; then
    launcher=(dbus-run-session --)
  fi
  exec env YANTO_FIGURES_IN_SESSION=1 "${launcher[@]}" bash "$@"
}

# Makes WORK, starts a private Xvfb and the window clock; all of it goes at exit.
yf_start_desktop() {
  WORK=$(mktemp -d)
  unset QT_QPA_PLATFORM
  . "$HERE/../../scripts/lib/yanto-desktop.sh"
  trap stop_all EXIT
  yd_start_xvfb || { echo "Xvfb did not start" >&2; return 1; }
  yf_start_clock
}

# Starts the window clock as a co-process; stop_all ends it with the rest.
yf_start_clock() {
  coproc CLOCK { exec python3 "$HERE/window_clock.py"; }
  # bash unsets CLOCK_PID when the coprocess ends; keep our own copy.
  WINDOW_CLOCK_PID=$CLOCK_PID
  local line
  read -r line <&"${CLOCK[0]}"
  [ "$line" = ready ] || { echo "window clock: $line" >&2; return 1; }
}

stop_all() {
  kill "${WINDOW_CLOCK_PID:-}" 2>/dev/null || true
  yd_stop
  rm -rf "$WORK"
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
best() { sort -n | head -n1; }
report() { printf '%s: median %s, best %s %s\n' "$1" "$(printf '%s\n' "${@:3}" | median)" "$(printf '%s\n' "${@:3}" | best)" "$2"; }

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

# Resident memory of the client, in MB with one decimal: the gains sought
# here are a fraction of a megabyte.
client_rss_mb() {
  awk '/^VmRSS:/ {printf "%.1f\n", $2 / 1024}' "/proc/$CLIENT_PID/status"
}

#!/usr/bin/env bash
# Builds the three programs in build/ (Release), starts the platform simulator, waits
# until it answers, then starts the client. Tests live in the test command's trees.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DYANTO_TEST_DRIVER=OFF
cmake --build build -j"$(nproc)" --target YantoLive repairer yanto-sim

# The simulator's business port (README); how long to wait for it, in seconds.
SIM_PORT=18080
SIM_WAIT="${YANTO_SIM_WAIT:-30}"

port_open() {
  (exec 3<>"/dev/tcp/127.0.0.1/$SIM_PORT") 2>/dev/null
}

# The client must talk to the simulator started here, not to whatever holds the port.
if port_open; then
  echo "Port $SIM_PORT on 127.0.0.1 is already in use (another yanto-sim?); stop that program and try again." >&2
  exit 1
fi

cd build/deploy
# A few demo viewers and an anchor, so the platform has people in it (YANTO_BOTS=0: none).
BOTS="${YANTO_BOTS:-6}"
BOT_ARGS=(--bots "$BOTS")
[ "$BOTS" -gt 0 ] && BOT_ARGS+=(--bot-anchor)
# The simulator acknowledges like an ordinary server (delayed ACKs);
# YANTO_SIM_QUICK_ACK=1 makes it acknowledge every read at once instead (--quick-ack).
SIM_ARGS=(--data sim-data "${BOT_ARGS[@]}")
[ "${YANTO_SIM_QUICK_ACK:-0}" = 1 ] && SIM_ARGS+=(--quick-ack)
./yanto-sim "${SIM_ARGS[@]}" &
SIM_PID=$!
trap 'kill "$SIM_PID" 2>/dev/null || true' EXIT

deadline=$((SECONDS + SIM_WAIT))
until port_open; do
  if ! kill -0 "$SIM_PID" 2>/dev/null; then
    wait "$SIM_PID" && rc=0 || rc=$?
    echo "yanto-sim exited (code $rc) before it answered on port $SIM_PORT; see its messages above." >&2
    exit 1
  fi
  if [ "$SECONDS" -ge "$deadline" ]; then
    echo "yanto-sim did not answer on 127.0.0.1:$SIM_PORT within ${SIM_WAIT}s; not starting the client." >&2
    exit 1
  fi
  sleep 0.1
done

./YantoLive

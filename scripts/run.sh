#!/usr/bin/env bash
# Builds the three programs in build/ (Release), starts the platform simulator, waits
# until it answers, then starts the client. Tests live in the test command's trees.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)" --target YantoLive repairer yanto-sim

# The simulator's business port (README); how long to wait for it, in seconds.
SIM_PORT=18080
SIM_WAIT="${YANTO_SIM_WAIT:-30}"

cd build/deploy
./yanto-sim --data sim-data &
SIM_PID=$!
trap 'kill "$SIM_PID" 2>/dev/null || true' EXIT

port_open() {
  (exec 3<>"/dev/tcp/127.0.0.1/$SIM_PORT") 2>/dev/null
}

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
# Something else may hold the port while our simulator failed to start.
if ! kill -0 "$SIM_PID" 2>/dev/null; then
  echo "yanto-sim exited; port $SIM_PORT belongs to another program. Stop it and try again." >&2
  exit 1
fi

./YantoLive

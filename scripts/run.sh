#!/usr/bin/env bash
# Builds build/ (Release), starts the platform simulator and then the client.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
cd build/deploy
SIM_PID=""
if [ -x ./yanto-sim ]; then
  ./yanto-sim --data sim-data &
  SIM_PID=$!
  trap '[ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null || true' EXIT
  sleep 0.5
fi
./YantoLive

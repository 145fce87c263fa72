#!/usr/bin/env bash
# Installs the Debian 12 packages the programs need to be built and run.
#   install-deps.sh          what a user needs for the run command
#   install-deps.sh --dev    also what only developers need: tests, fuzzing,
#                            benchmarks, screenshots under Xvfb, a private sound server
set -euo pipefail

# Build tools and every library YantoLive, repairer and yanto-sim link or include.
USER_PKGS=(build-essential cmake pkg-config
           qtbase5-dev qttools5-dev qttools5-dev-tools
           libqt5websockets5-dev qtmultimedia5-dev libqt5sql5-sqlite
           libprotobuf-dev libprotoc-dev protobuf-compiler
           libssl-dev libcpp-httplib-dev
           libvpx-dev libopus-dev libpulse-dev libqt5multimedia5-plugins
           libunwind-dev libdw-dev
           fonts-wqy-microhei)

# Only for the test command and development work (lintian and file: the package check).
DEV_PKGS=(clang libclang-rt-14-dev ccache
          libbenchmark-dev
          pulseaudio
          xvfb x11-utils xdotool imagemagick
          lintian file)

PKGS=("${USER_PKGS[@]}")
case "${1:-}" in
  "") ;;
  --dev) PKGS+=("${DEV_PKGS[@]}") ;;
  *) echo "usage: $0 [--dev]" >&2; exit 2 ;;
esac

missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
fi

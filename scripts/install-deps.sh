#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the programs and the tests need.
set -euo pipefail
PKGS=(build-essential cmake pkg-config
      qtbase5-dev qttools5-dev qttools5-dev-tools
      libqt5websockets5-dev qtmultimedia5-dev libqt5sql5-sqlite
      libprotobuf-dev libprotoc-dev protobuf-compiler
      libssl-dev libbenchmark-dev
      libvpx-dev libopus-dev libpulse-dev pulseaudio libqt5multimedia5-plugins
      clang libclang-rt-14-dev
      fonts-wqy-microhei)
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
